// test_e2e_hardening.cpp - the built program where the file system stands in
// its way: a folder where the bitmap should go, an older bitmap to replace,
// a folder or a pipe where the data file should be.
//
// Each run goes through the real dialogue, headless, on the e2e fixture
// abc.txt. A run that cannot write its bitmap still finishes its console
// output whole (the same transcript as a run that can), reports the failure
// as one line on standard error, exits non-zero, and leaves the folder as it
// was: no temporary file, nothing inside the folder in the bitmap's place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace fs = std::filesystem;

namespace {

using dztest::RunResult;
using dztest::slurp;

const fs::path FIXTURE = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-hard") {}
};

// DZ_PROGRAM with "abc" typed, headless, drive d: at the drive's folder.
RunResult run_abc(const Drive& d) { return dztest::run_program(d, "abc\n"); }

// The transcript and the bitmap of a run that goes through.
struct GoodRun {
    std::string out, bitmap;
    GoodRun() {
        Drive d;
        fs::copy_file(FIXTURE, d.map() / "abc.txt");
        const RunResult r = run_abc(d);
        EXPECT_EQ(r.status, 0) << r.err;
        out = r.out;
        bitmap = slurp(d.map() / "abceig.bmp");
    }
};

const GoodRun& good_run() {
    static const GoodRun g;
    return g;
}

TEST(Hardening, AFolderWhereTheBitmapShouldGo) {
    Drive d;
    fs::copy_file(FIXTURE, d.map() / "abc.txt");
    fs::create_directory(d.map() / "abceig.bmp");
    std::ofstream(d.map() / "abceig.bmp" / "keep.txt") << "kept";
    const RunResult r = run_abc(d);

    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "dezadari: cannot write the bitmap file d:\\data\\map\\abceig.bmp (" +
                         (d.map() / "abceig.bmp").string() + "): Is a directory\n");
    ASSERT_FALSE(good_run().out.empty());
    EXPECT_EQ(r.out, good_run().out) << "the console output is the whole transcript";
    EXPECT_EQ(d.listing(), (std::vector<std::string>{"abc.txt", "abceig.bmp", "abceig.bmp/keep.txt"}));
    EXPECT_EQ(slurp(d.map() / "abceig.bmp" / "keep.txt"), "kept");
}

TEST(Hardening, AnOlderBitmapIsReplacedWhole) {
    Drive d;
    fs::copy_file(FIXTURE, d.map() / "abc.txt");
    // Longer than nothing, shorter than the new one: a write in place would show.
    std::ofstream(d.map() / "abceig.bmp", std::ios::binary) << std::string(4000, 'x');
    const RunResult r = run_abc(d);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(good_run().bitmap.empty());
    EXPECT_TRUE(slurp(d.map() / "abceig.bmp") == good_run().bitmap);
    EXPECT_EQ(d.listing(), (std::vector<std::string>{"abc.txt", "abceig.bmp"}));
}

TEST(Hardening, AReplacedBitmapKeepsItsModeAndAReadOnlyOneStays) {
    // The mode bits decide, for root too (who could write any file).
    ASSERT_FALSE(good_run().bitmap.empty());
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        Drive d;
        fs::copy_file(FIXTURE, d.map() / "abc.txt");
        const fs::path bmp = d.map() / "abceig.bmp";
        std::ofstream(bmp, std::ios::binary) << "old";
        ASSERT_EQ(::chmod(bmp.c_str(), mode), 0);
        const RunResult r = run_abc(d);

        struct stat st {};
        ASSERT_EQ(::stat(bmp.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(r.out, good_run().out);
        EXPECT_EQ(d.listing(), (std::vector<std::string>{"abc.txt", "abceig.bmp"}));
        if (mode & S_IWUSR) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(slurp(bmp) == good_run().bitmap);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "dezadari: cannot write the bitmap file d:\\data\\map\\abceig.bmp (" + bmp.string() +
                                 "): permission denied\n");
            EXPECT_EQ(slurp(bmp), "old");
        }
    }
}

TEST(Hardening, AFolderWhereTheDataFileShouldBe) {
    Drive d;
    fs::create_directory(d.map() / "abc.txt");
    const RunResult r = run_abc(d);

    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "dezadari: read error (Is a directory), unit 7, file d:\\data\\map\\abc.txt\n");
    EXPECT_NE(r.out.find(" reading a file  :d:\\data\\map\\abc.txt"), std::string::npos) << r.out;
    EXPECT_EQ(d.listing(), std::vector<std::string>{"abc.txt"});
}

TEST(Hardening, APipeWhereTheDataFileShouldBe) {
    // Opening a pipe for reading waits for a writer; the run must not.
    Drive d;
    ASSERT_EQ(::mkfifo((d.map() / "abc.txt").c_str(), 0600), 0);
    const RunResult r = run_abc(d);

    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "dezadari: not a regular file, unit 7, file d:\\data\\map\\abc.txt\n");
    EXPECT_EQ(d.listing(), std::vector<std::string>{"abc.txt"});
}

}  // namespace
