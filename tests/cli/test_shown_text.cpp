// How names and messages are shown on the command line's lines (shown_text)
// and kept in the summary table: escaped on a terminal's line, real but
// never a formula in a CSV cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch.h"
#include "character_locale.h"
#include "names.h"
#include "platform.h"
#include "read_back.h"

namespace {

TEST(ShownText, ControlCharactersTheBackslashAndTheAskedForAreEscaped) {
    const CharacterLocale utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale in this C library";
    const struct {
        std::string text, also, shown;
    } cases[] = {
        {"plain/p01.txt", "", "plain/p01.txt"},
        {"a\tb", "", "a\\tb"},
        {"a\nb\r", "", "a\\nb\\r"},
        {"\x1b]0;owned\x07\x1b[2J", "", "\\x1b]0;owned\\x07\\x1b[2J"},
        {std::string("nul\0x", 5) + "\x7f\x01\x1f", "", "nul\\x00x\\x7f\\x01\\x1f"},
        {"a;b", "", "a;b"},
        {"a;b", ";", "a\\;b"},
        {"caf\xc3\xa9 \xe5\x90\x89", "", "caf\xc3\xa9 \xe5\x90\x89"},  // characters outside ASCII stay
        {"c1 \xc2\x9b" "2J \xc2\x85", "", "c1 \\xc2\\x9b2J \\xc2\\x85"},   // C1 controls in UTF-8
        {"\xc2\xa0nbsp", "", "\xc2\xa0nbsp"},                            // U+00A0 is no control
        {"lone \x9b and \xc2", "", "lone \x9b and \xc2"},                // no character, as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shown_text(c.text, c.also), c.shown);
    }
}

// A backslash is doubled where it is no folder separator, so that "\\t" in
// a name never reads as a tab; on Windows it separates folders and stays.
TEST(ShownText, TheBackslashIsDoubledWhereItSeparatesNoFolders) {
    const bool separator = kit::platform::path_separators().find('\\') != std::string_view::npos;
    EXPECT_EQ(shown_text("back\\slash\\t"), separator ? "back\\slash\\t" : "back\\\\slash\\\\t");
    EXPECT_EQ(shown_text("tab\tthere"), "tab\\tthere");
}

// The names of a hostile study: on a report line each is one field, shown
// escaped, its outputs split at the ';' of the line alone; in the CSV each is
// its real self, with an apostrophe before one a spreadsheet would run.
TEST(ShownText, ReportLinesShowTheNamesEscapedAndTheCsvKeepsThemAsText) {
    const struct {
        std::string name, shown, cell;
    } cases[] = {
        {"in\tside.txt", "in\\tside.txt", "in\tside.txt"},
        {"new\nline.txt", "new\\nline.txt", "new\nline.txt"},
        {"\x1b]0;x\x07.txt", "\\x1b]0;x\\x07.txt", "\x1b]0;x\x07.txt"},
        {"semi;colon.txt", "semi;colon.txt", "semi;colon.txt"},
        {"=HYPERLINK(1).txt", "=HYPERLINK(1).txt", "'=HYPERLINK(1).txt"},
        {"-2+3.txt", "-2+3.txt", "'-2+3.txt"},
        {"+1.txt", "+1.txt", "'+1.txt"},
        {"@SUM(A1).txt", "@SUM(A1).txt", "'@SUM(A1).txt"},
        {"\tlead.txt", "\\tlead.txt", "'\tlead.txt"},
        {"\rlead.txt", "\\rlead.txt", "'\rlead.txt"},
        {"a,\"b\".txt", "a,\"b\".txt", "a,\"b\".txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        FileResult r;
        r.file = c.name;
        r.ok = true;
        r.beats = 500;
        r.eigenvalues[0] = 4;
        r.eigenvalues[1] = 2;
        r.eigenvalues[2] = 1;
        r.eigenvalues[3] = 1;
        r.outputs = {"out/" + c.name + "eig.bmp", "out/" + c.name + "eig.json"};

        const std::string line = report_line(r);
        std::vector<std::string> fields(1);
        for (const char ch : line.substr(0, line.size() - 1)) {
            if (ch == '\t') fields.emplace_back();
            else fields.back() += ch;
        }
        ASSERT_EQ(fields.size(), 6u) << line;
        EXPECT_EQ(fields[0], c.shown);
        EXPECT_EQ(fields[1], "beats=500");
        EXPECT_EQ(fields[4], "pc3=12.50");
        // The outputs: split at each ';' that no backslash escapes.
        std::vector<std::string> outputs(1);
        const std::string list = fields[5].substr(std::string("outputs=").size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == '\\' && i + 1 < list.size()) outputs.back() += list.substr(i++, 2);
            else if (list[i] == ';') outputs.emplace_back();
            else outputs.back() += list[i];
        }
        ASSERT_EQ(outputs.size(), 2u) << list;
        std::string escaped_semicolons;
        for (const char ch : c.shown) {
            if (ch == ';') escaped_semicolons += '\\';
            escaped_semicolons += ch;
        }
        EXPECT_EQ(outputs[1], "out/" + escaped_semicolons + "eig.json");
        for (const char ch : line) EXPECT_TRUE(ch == '\t' || ch == '\n' || static_cast<unsigned char>(ch) >= 0x20);

        const std::vector<std::string> cells = csv_rows(summary_row(r)).at(0);
        ASSERT_EQ(cells.size(), 10u) << summary_row(r);
        EXPECT_EQ(cells[0], c.cell);
        EXPECT_EQ(cells[2], "500");
        EXPECT_EQ(cells[8], "out/" + c.name + "eig.bmp;out/" + c.name + "eig.json")
            << "the outputs start with out/, so no apostrophe";

        // A failure's message is a text cell too; numbers never get the apostrophe.
        FileResult failed;
        failed.file = "p.txt";
        failed.error = c.name;
        const std::vector<std::string> failed_cells = csv_rows(summary_row(failed)).at(0);
        ASSERT_EQ(failed_cells.size(), 10u);
        EXPECT_EQ(failed_cells[9], c.cell);
    }
}

// Every message of the command line, on standard error, shows its names and
// texts escaped; nothing of them reaches the terminal raw.
TEST(ShownText, MessagesShowTheirNamesAndTextsEscaped) {
    std::string out, err;
    BatchIO io;
    io.out = [&](std::string_view s) { out += s; };
    io.err = [&](std::string_view s) { err += s; };
    const auto process = [](const InputFile& in, FileWork&) {
        FileOutcome o;
        if (in.index == 0) {
            o.result.error = "list-directed I/O syntax error, line 2: '\x1b[31mred'";
        } else {
            o.result.ok = true;
            o.result.note = "no variation in \x1b]0;title\x07";
        }
        return o;
    };
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"dezadari", "--format", "bmp\x1b[2J"}, 2, "dezadari: unknown format 'bmp\\x1b[2J' in --format"},
        {{"dezadari", "--\x1b[2J", "a.txt"}, 2, "dezadari: unknown option '--\\x1b[2J'"},
        {{"dezadari", "--summary", "/no/such/folder\t/s.csv", "a.txt"}, 1,
         "dezadari: /no/such/folder\\t/s.csv: cannot be written: its folder /no/such/folder\\t/: "},
        {{"dezadari", "-j", "1", "/no/such/x\ty.txt", "/no/such/\x1b[2J.txt"}, 1,
         "dezadari: /no/such/x\\ty.txt: list-directed I/O syntax error, line 2: '\\x1b[31mred'\n"
         "dezadari: /no/such/\\x1b[2J.txt: no variation in \\x1b]0;title\\x07\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        out.clear();
        err.clear();
        EXPECT_EQ(run_command_line(c.args, process, io, 1), c.status);
        EXPECT_EQ(err.substr(0, c.err.size()), c.err);
        for (const char ch : err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << err;
    }
}

}  // namespace
