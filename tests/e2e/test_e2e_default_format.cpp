// test_e2e_default_format.cpp - the built program's charts on the command
// line: PNG when no format is asked for, the dialogue's bitmap byte for byte
// with --format bmp, and titles that tell apart stems sharing their first 7
// characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path ABC = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-format") {}
};

// The program with args, its working folder the drive's data folder.
dztest::RunResult run_with(const Drive& d, std::vector<std::string> args) {
    args.insert(args.begin(), DZ_PROGRAM);
    dztest::RunOptions o;
    o.cwd = d.map();
    return dztest::run(args, "", d.root, o);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DefaultFormat, WithoutFormatOnlyAPngIsWrittenAndBmpIsTheDialoguesBitmap) {
    Drive d;
    fs::create_directories(d.map() / "study");
    fs::copy_file(ABC, d.map() / "p01.txt");
    fs::copy_file(ABC, d.map() / "study" / "p01.txt");
    const dztest::RunResult dialogue = dztest::run_program(d, "p01\n");
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;
    const std::string dialogue_bmp = dztest::slurp(d.map() / "p01eig.bmp");
    ASSERT_EQ(dialogue_bmp.substr(0, 2), "BM");

    const dztest::RunResult png = run_with(d, {"study/p01.txt"});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(names_in(d.map() / "study"), (std::vector<std::string>{"p01.txt", "p01eig.png"}));
    EXPECT_NE(png.out.find("\toutputs=study/p01eig.png\n"), std::string::npos) << png.out;
    const std::string bytes = dztest::slurp(d.map() / "study" / "p01eig.png");
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_LT(bytes.size(), dialogue_bmp.size() / 20) << "a PNG is a small file";

    const dztest::RunResult bmp = run_with(d, {"--format", "bmp", "-o", "out", "study/p01.txt"});
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    EXPECT_EQ(names_in(d.map() / "out"), std::vector<std::string>{"p01eig.bmp"});
    EXPECT_TRUE(dztest::slurp(d.map() / "out" / "p01eig.bmp") == dialogue_bmp)
        << "--format bmp differs from the dialogue's bitmap";
}

// The same data under two names that share their first 7 characters: the
// charts differ, by their titles alone.
TEST(DefaultFormat, StemsThatShareTheirFirstSevenCharactersGiveDifferentCharts) {
    Drive d;
    fs::copy_file(ABC, d.map() / "patient_012_pre.txt");
    fs::copy_file(ABC, d.map() / "patient_012_post.txt");
    const dztest::RunResult r = run_with(d, {"--format", "bmp", "patient_012_pre.txt", "patient_012_post.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pre = dztest::slurp(d.map() / "patient_012_preeig.bmp");
    const std::string post = dztest::slurp(d.map() / "patient_012_posteig.bmp");
    ASSERT_EQ(pre.size(), post.size());
    EXPECT_FALSE(pre == post) << "both charts read the same title";
}

}  // namespace
