// test_e2e_comma_locale.cpp - the built program in a locale whose decimal
// separator is a comma (de_DE.UTF-8, made with localedef in the test's own
// folder): every number it writes keeps its point, so that each output, the
// report lines, the transcript and the dialogue are the bytes a run in
// C.UTF-8 writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "json_schema.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path FIXTURES = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures";
const fs::path SAMPLE = fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt";

using dztest::shell;

// de_DE.UTF-8 made below locales (the system's own may be missing); true
// when a program run with LOCPATH there writes 1.5 as "1,5".
bool make_comma_locale(const fs::path& locales) {
    fs::create_directories(locales);
    // (Built by appending: GCC 12 warns falsely about "'" + std::string when inlined here.)
    std::string where("'");
    where += locales.string();
    where += "'";
    std::system(("localedef -i de_DE -f UTF-8 " + where + "/de_DE.UTF-8 > /dev/null 2>&1").c_str());
    return shell("LOCPATH=" + where + " LC_ALL=de_DE.UTF-8 /usr/bin/printf '%.1f' 1.5 2>/dev/null") == "1,5";
}

// Every output of a study of two files, and what the runs printed, in one locale.
struct Study {
    dztest::RunResult batch, transcript, dialogue;
    std::string csv, json, svg, html, bitmap;
};

Study study_in(const std::string& locale, const fs::path& locales) {
    dztest::Drive d("dz-e2e-locale");
    fs::copy_file(SAMPLE, d.map() / "sample500.txt");
    fs::copy_file(FIXTURES / "abc.txt", d.map() / "abc.txt");
    dztest::RunOptions o;
    o.locale = locale;
    o.env = {"LOCPATH=" + locales.string()};
    o.cwd = d.map();
    Study s;
    s.batch = dztest::run({DZ_PROGRAM, "--format", "png,svg", "--json", "--summary", "study.csv", "--html",
                           "page.html", "-o", "out", "sample500.txt", "abc.txt"},
                          "", d.root, o);
    s.transcript = dztest::run({DZ_PROGRAM, "--transcript", "-o", "t", "abc.txt"}, "", d.root, o);
    s.dialogue = dztest::run({DZ_PROGRAM}, "abc\n", d.root, o);
    s.csv = dztest::slurp(d.map() / "study.csv");
    s.json = dztest::slurp(d.map() / "out" / "sample500eig.json");
    EXPECT_TRUE(dztest::validate_result_json((d.map() / "out" / "sample500eig.json").string())) << locale;
    s.svg = dztest::slurp(d.map() / "out" / "sample500eig.svg");
    // The page's time stamp is the minute the batch started: the rest is compared.
    s.html = std::regex_replace(dztest::slurp(d.map() / "page.html"), std::regex("generated [0-9: -]+"), "generated");
    s.bitmap = dztest::slurp(d.map() / "abceig.bmp");
    return s;
}

TEST(CommaLocale, EveryNumberWrittenKeepsItsPoint) {
    dztest::Drive lc("dz-e2e-locales");
    const fs::path locales = lc.root / "locales";
    if (!make_comma_locale(locales)) GTEST_SKIP() << "localedef or the de_DE locale source is missing";
    const Study comma = study_in("de_DE.UTF-8", locales);
    const Study point = study_in("C.UTF-8", locales);

    EXPECT_EQ(comma.batch.status, 0) << comma.batch.err;
    EXPECT_EQ(comma.batch.err, "");
    // The figures themselves: the report line's and the CSV's percentages have a point.
    EXPECT_TRUE(std::regex_search(comma.batch.out, std::regex("\tpc1=[0-9]+\\.[0-9]{2}\tpc2=[0-9]+\\.[0-9]{2}\t")))
        << comma.batch.out;
    EXPECT_TRUE(std::regex_search(comma.csv, std::regex("\nsample500\\.txt,ok,500,[0-9]+\\.[0-9]{2},[0-9]+\\.[0-9]{2},"
                                                        "[0-9]+\\.[0-9]{2},[0-9]+\\.[0-9]{2},0,")))
        << comma.csv;
    EXPECT_NE(comma.html.find(" %</dd>"), std::string::npos);
    EXPECT_FALSE(std::regex_search(comma.html, std::regex("[0-9],[0-9]+ %"))) << "a decimal comma on the page";

    // And every byte as in C.UTF-8.
    EXPECT_EQ(comma.batch.out, point.batch.out);
    EXPECT_EQ(comma.csv, point.csv);
    EXPECT_EQ(comma.json, point.json);
    EXPECT_EQ(comma.svg, point.svg);
    EXPECT_EQ(comma.html, point.html);
    EXPECT_EQ(comma.transcript.status, 0) << comma.transcript.err;
    EXPECT_EQ(comma.transcript.out, point.transcript.out);
    EXPECT_EQ(comma.dialogue.status, 0) << comma.dialogue.err;
    EXPECT_EQ(comma.dialogue.out, point.dialogue.out);
    EXPECT_FALSE(comma.bitmap.empty());
    EXPECT_TRUE(comma.bitmap == point.bitmap);
}

}  // namespace
