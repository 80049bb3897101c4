// test_e2e_reports.cpp - what the command line tells of files that cannot
// be read, do not vary or overflow, on every report of the built program:
// the line on standard error or output, the summary's row, the page's card.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

using dztest::Drive;

// The program with args, its working folder the drive's data folder.
dztest::RunResult run_in(const Drive& d, std::vector<std::string> args) {
    args.insert(args.begin(), DZ_PROGRAM);
    dztest::RunOptions in_map;
    in_map.cwd = d.map();
    return dztest::run(args, "", d.root, in_map);
}

const std::string HEADER =
    "file,status,beats,pc1_percent,pc2_percent,pc3_percent,pc123_percent,solver_code,outputs,error\n";

// An AT file of na beats whose channel J of beat I is value(I, J), eight values a line.
void put(const Drive& d, const std::string& name, int na, long long (*value)(int, int)) {
    std::ofstream f(d.map() / name, std::ios::binary);
    f << na << "\n";
    for (int I = 1; I <= na; ++I) {
        f << I << "\n";
        for (int J = 1; J <= 64; ++J) f << value(I, J) << (J % 8 == 0 ? "\n" : " ");
    }
}

// The card of file on the page: from its <article> to the next </article>.
std::string card_of(const std::string& page, const std::string& file) {
    const std::size_t h2 = page.find("<h2>" + file + "</h2>");
    if (h2 == std::string::npos) return {};
    const std::size_t start = page.rfind("<article", h2);
    return page.substr(start, page.find("</article>", h2) - start);
}

TEST(BatchReports, AFileThatEndsEarlySaysWhereOnEveryReport) {
    Drive d{"dz-e2e-reports"};
    put(d, "cut.txt", 2, [](int I, int J) { return 100LL * I + J; });
    {
        std::string text = dztest::slurp(d.map() / "cut.txt");
        text.resize(text.find("\n2\n") + 14);  // beat 2: its header on line 11, "201 202 203" on line 12
        std::ofstream(d.map() / "cut.txt", std::ios::binary | std::ios::trunc) << text << "\n\n";  // line 13 empty
    }
    std::ofstream(d.map() / "empty.txt", std::ios::binary).flush();
    std::string digits;
    for (int k = 0; k < 7000; ++k) digits += "1234567890";
    std::ofstream(d.map() / "long.txt", std::ios::binary) << "1\n1\n" << digits << "\n";

    const dztest::RunResult r = run_in(d, {"--format", "png", "--summary", "s.csv", "--html", "page.html", "cut.txt",
                                           "empty.txt", "long.txt"});
    EXPECT_EQ(r.status, 1);
    const std::string cut = "end-of-file during read (beat 2 of 2, line 13)";
    const std::string empty = "end-of-file during read (the number of beats, line 1)";
    const std::string value = "integer overflow during read (a value beyond the 4-byte range), line 3: '" +
                              digits.substr(0, 40) + "...'";
    EXPECT_EQ(r.err, "dezadari: cut.txt: " + cut + "\ndezadari: empty.txt: " + empty + "\ndezadari: long.txt: " +
                         value + "\n");
    EXPECT_EQ(dztest::slurp(d.map() / "s.csv"), HEADER + "cut.txt,failed,,,,,,,,\"" + cut + "\"\n" +
                                                    "empty.txt,failed,,,,,,,,\"" + empty + "\"\n" +
                                                    "long.txt,failed,,,,,,,,\"" + value + "\"\n");
    const std::string page = dztest::slurp(d.map() / "page.html");
    EXPECT_NE(card_of(page, "cut.txt").find("<p class=\"error\">" + cut + "</p>"), std::string::npos) << page;
    EXPECT_NE(card_of(page, "empty.txt").find("<p class=\"error\">" + empty + "</p>"), std::string::npos) << page;
    EXPECT_NE(card_of(page, "long.txt").find("<p class=\"error\">integer overflow during read (a value beyond the "
                                             "4-byte range), line 3: &#39;" + digits.substr(0, 40) + "...&#39;</p>"),
              std::string::npos)
        << page;
}

// Data without variation (every channel constant, or one beat) is a file
// done: its shares of a zero total are 0 on every report. Data whose
// solution overflows fails, keeping its charts: its row keeps the beats and
// the solver code, its card the chart and the links beside the message.
TEST(BatchReports, FlatAndOverflowingFilesKeepTheirFigures) {
    Drive d{"dz-e2e-reports"};
    put(d, "flat.txt", 20, [](int, int J) { return 7LL + J; });
    put(d, "one.txt", 1, [](int, int J) { return 100LL + J; });
    put(d, "huge.txt", 20, [](int I, int J) { return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J; });
    const dztest::RunResult r = run_in(d, {"--format", "png", "--json", "--summary", "s.csv", "--html", "page.html",
                                           "flat.txt", "one.txt", "huge.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "flat.txt\tbeats=20\tpc1=0.00\tpc2=0.00\tpc3=0.00\toutputs=flateig.png;flateig.json\n"
                     "one.txt\tbeats=1\tpc1=0.00\tpc2=0.00\tpc3=0.00\toutputs=oneeig.png;oneeig.json\n");
    const std::string overflowed =
        "the eigen solution overflowed single precision (result code 0): the maps are not meaningful";
    EXPECT_EQ(dztest::slurp(d.map() / "s.csv"), HEADER + "flat.txt,ok,20,0.00,0.00,0.00,0.00,0,flateig.png;flateig.json,\n" +
                                                    "one.txt,ok,1,0.00,0.00,0.00,0.00,0,oneeig.png;oneeig.json,\n" +
                                                    "huge.txt,failed,20,,,,,0,hugeeig.png;hugeeig.json," + overflowed +
                                                    "\n");
    for (const char* json : {"flateig.json", "oneeig.json"}) {
        const nlohmann::json j = nlohmann::json::parse(dztest::slurp(d.map() / json));
        for (const auto& share : j["explained_variance"]) EXPECT_EQ(share, 0.0) << json;
    }

    const std::string page = dztest::slurp(d.map() / "page.html");
    const std::string flat = card_of(page, "flat.txt");
    EXPECT_NE(flat.find("<dt>PC1</dt><dd>0.00 %</dd>"), std::string::npos) << flat;
    EXPECT_NE(flat.find("<dt>PC1&#8211;3</dt><dd>0.00 %</dd>"), std::string::npos) << flat;
    const std::string huge = card_of(page, "huge.txt");
    EXPECT_EQ(huge.rfind("<article class=\"card failed\">", 0), 0u) << huge;
    EXPECT_NE(huge.find("<p class=\"error\">" + overflowed + "</p>"), std::string::npos) << huge;
    EXPECT_NE(huge.find("<img src=\"hugeeig.png\""), std::string::npos) << huge;
    EXPECT_NE(huge.find("<a href=\"hugeeig.png\">PNG</a><a href=\"hugeeig.json\">JSON</a>"), std::string::npos)
        << huge;
    EXPECT_EQ(huge.find("<dl"), std::string::npos) << "no numbers for results that are not meaningful: " << huge;
}

}  // namespace
