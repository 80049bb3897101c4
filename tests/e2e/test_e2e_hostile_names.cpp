// test_e2e_hostile_names.cpp - the built program on data files whose names
// hold a tab, a line end, escape sequences, ';' and a spreadsheet's formula
// characters: each report line stays one line of six fields with the names
// escaped, a message reaches the terminal with no control character, and
// the summary table keeps the real names, a formula's behind an apostrophe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_back.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path ABC = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

TEST(HostileNames, ReportLinesAndMessagesShowThemEscapedAndTheCsvKeepsThem) {
    const struct {
        std::string name, shown, cell;
    } cases[] = {
        {"in\tside.txt", "in\\tside.txt", "in\tside.txt"},
        {"new\nline.txt", "new\\nline.txt", "new\nline.txt"},
        {"\x1b]0;owned\x07\x1b[2J.txt", "\\x1b]0;owned\\x07\\x1b[2J.txt", "\x1b]0;owned\x07\x1b[2J.txt"},
        {"semi;colon.txt", "semi;colon.txt", "semi;colon.txt"},
        {"=1+2.txt", "=1+2.txt", "'=1+2.txt"},
        {"-dash.txt", "-dash.txt", "'-dash.txt"},
        {"@at.txt", "@at.txt", "'@at.txt"},
    };
    dztest::Drive d("dz-e2e-names");
    std::vector<std::string> args = {DZ_PROGRAM, "-o", "out", "--summary", "study.csv", "--"};
    for (const auto& c : cases) {
        fs::copy_file(ABC, d.map() / c.name);
        args.push_back(c.name);
    }
    const std::string broken = "\x1b[31mbroken\\.txt";
    std::ofstream(d.map() / broken) << "3\n1\n2 \x1b[5mx\n";
    args.push_back(broken);
    dztest::RunOptions o;
    o.cwd = d.map();
    const dztest::RunResult r = dztest::run(args, "", d.root, o);
    EXPECT_EQ(r.status, 1) << r.err;

    // Standard output: one line of six fields per good file.
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
    for (const char ch : r.out) {
        if (ch == '\n') lines.emplace_back(1);
        else if (ch == '\t') lines.back().emplace_back();
        else lines.back().back() += ch;
        EXPECT_TRUE(ch == '\t' || ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.out;
    }
    lines.pop_back();
    ASSERT_EQ(lines.size(), std::size(cases)) << r.out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(cases[k].shown);
        ASSERT_EQ(lines[k].size(), 6u);
        EXPECT_EQ(lines[k][0], cases[k].shown);
        std::string output = "outputs=out/";
        for (const char ch : cases[k].shown) output += ch == ';' ? std::string("\\;") : std::string(1, ch);
        EXPECT_EQ(lines[k][5], output.substr(0, output.size() - 4) + "eig.png");
    }
    // Standard error: the broken file's message, its name and text escaped.
    EXPECT_EQ(r.err.rfind("dezadari: \\x1b[31mbroken\\\\.txt: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(", line 3: '?[5mx'"), std::string::npos) << r.err << "(the reader quotes a control as ?)";
    for (const char ch : r.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;

    // The summary: the real names, a formula's made text.
    const std::vector<std::vector<std::string>> rows = csv_rows(slurp(d.map() / "study.csv"));
    ASSERT_EQ(rows.size(), 1 + std::size(cases) + 1);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].shown);
        ASSERT_EQ(rows[1 + k].size(), 10u);
        EXPECT_EQ(rows[1 + k][0], cases[k].cell);
        EXPECT_EQ(rows[1 + k][1], "ok");
        EXPECT_EQ(rows[1 + k][8], "out/" + cases[k].name.substr(0, cases[k].name.size() - 4) + "eig.png");
    }
    EXPECT_EQ(rows.back()[0], broken);
    EXPECT_EQ(rows.back()[1], "failed");
    EXPECT_NE(rows.back()[9].find(", line 3: '?[5mx'"), std::string::npos) << rows.back()[9];
}

}  // namespace
