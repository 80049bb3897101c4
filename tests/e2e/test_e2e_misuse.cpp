// test_e2e_misuse.cpp - the built program as a careless or hostile user runs
// it: at a terminal with a display that does not answer, stopped by a signal
// while it writes its bitmap, with standard files closed, full or a folder,
// and on data that leave nothing to analyse or overflow the solver.
//
// Each run goes through the real dialogue on the e2e fixture abc.txt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"

namespace fs = std::filesystem;

namespace {

using dztest::RunOptions;
using dztest::RunResult;
using dztest::slurp;

const fs::path FIXTURE = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-misuse") { fs::copy_file(FIXTURE, map() / "abc.txt"); }
};

// The bitmap of a run that goes through, made once.
const std::string& good_bitmap() {
    static const std::string bitmap = [] {
        Drive d;
        const RunResult r = dztest::run_program(d, "abc\n");
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(d.map() / "abceig.bmp");
    }();
    return bitmap;
}

// ------------------------------------------------------------ the terminal

TEST(Terminal, ADisplayThatDoesNotAnswerMeansNoWindowAndNoQuestion) {
    // SDL falls back to a driver without a display server; that is no window
    // to keep, so the run ends at once, with nothing of SDL's on standard error.
    const struct {
        const char* what;
        std::vector<std::string> env;
    } cases[] = {
        {"X display without a server", {"DISPLAY=:97", "XDG_RUNTIME_DIR="}},
        {"bogus Wayland display", {"WAYLAND_DISPLAY=dezadari-no-such-display", "XDG_RUNTIME_DIR="}},
    };
    if (fs::exists("/tmp/.X11-unix/X97")) GTEST_SKIP() << "a server answers on :97";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drive d;
        RunOptions o;
        o.env = c.env;
        o.seconds = 20;
        const RunResult r = dztest::run_on_terminal({DZ_PROGRAM}, "abc\n", d.root, o);
        EXPECT_FALSE(r.timed_out) << "the run waited for a window that does not exist";
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("Exit Window?"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" third eigen"), std::string::npos) << r.out;
        EXPECT_TRUE(slurp(d.map() / "abceig.bmp") == good_bitmap());
    }
}

// ------------------------------------------------------------ signals

// Files whose names end in ".tmp", anywhere below the data folder.
std::vector<std::string> temporaries(const Drive& d) {
    std::vector<std::string> found;
    for (const std::string& name : d.listing())
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
    return found;
}

TEST(Signals, ARunStoppedAtAnyMomentLeavesNoTemporaryFileAndAWholeBitmap) {
    // Runs stopped by SIGINT, SIGTERM or SIGHUP at random moments, most of
    // them late, where the bitmap is written: each ends with the signal's
    // usual status or goes through, leaves no temporary file, and the bitmap
    // is the old one or the new one, whole.
    ASSERT_FALSE(good_bitmap().empty());
    const std::string old_bitmap(5000, 'o');
    Drive d;
    // How long a whole run takes here, so that the signals fall across it.
    const auto t0 = std::chrono::steady_clock::now();
    (void)dztest::run_program(d, "abc\n");
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

    std::mt19937 rng(20261218);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int stopped = 0;
    for (int k = 0; k < 150; ++k) {
        std::ofstream(d.map() / "abceig.bmp", std::ios::binary | std::ios::trunc) << old_bitmap;
        RunOptions o;
        o.signal = signals[k % 3];
        o.signal_after = std::chrono::microseconds(
            std::uniform_int_distribution<long>(whole.count() / 4, whole.count() * 5 / 4)(rng));
        o.seconds = 20;
        const RunResult r = dztest::run_program(d, "abc\n", o);
        SCOPED_TRACE(testing::Message() << "run " << k << ", signal " << o.signal << " after "
                                        << o.signal_after.count() << " us");
        ASSERT_TRUE(r.status == 0 || r.status == 128 + o.signal) << r.status << " " << r.err;
        stopped += r.status != 0;
        ASSERT_EQ(temporaries(d), std::vector<std::string>{});
        const std::string now = slurp(d.map() / "abceig.bmp");
        ASSERT_TRUE(now == old_bitmap || now == good_bitmap()) << "a bitmap of " << now.size() << " bytes";
    }
    EXPECT_GT(stopped, 0) << "no run was stopped: the signals came too late";
}

// ------------------------------------------------------------ standard files

// The dialogue and the command line alike: an output lost is a failure,
// told once, and the dialogue's lines went nowhere near its bitmap.
TEST(StandardFiles, OutputThatCannotBeWrittenIsReportedWithStatusOne) {
    ASSERT_FALSE(good_bitmap().empty());
    const struct {
        const char* what;
        bool close;
        const char* file;
        const char* reason;
    } outputs[] = {
        {"closed (>&-)", true, "", "Bad file descriptor"},
        {"full (>/dev/full)", false, "/dev/full", "No space left on device"},
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* typed;
        std::vector<std::string> left;  // the data folder after the run
    } fronts[] = {
        {"the dialogue", {DZ_PROGRAM}, "abc\n", {"abc.txt", "abceig.bmp"}},
        {"--help", {DZ_PROGRAM, "--help"}, "", {"abc.txt"}},
    };
    for (const auto& front : fronts)
        for (const auto& c : outputs) {
            SCOPED_TRACE(std::string(front.what) + ", standard output " + c.what);
            Drive d;
            RunOptions o;
            o.close_stdout = c.close;
            o.stdout_to = c.file;
            const RunResult r = dztest::run(front.args, front.typed, d.root, o);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("dezadari: write error on standard output: ") + c.reason + "\n");
            EXPECT_EQ(d.listing(), front.left);
            if (front.args.size() == 1) {
                EXPECT_TRUE(slurp(d.map() / "abceig.bmp") == good_bitmap());
            }
        }
}

TEST(StandardFiles, InputThatCannotGiveANameSaysWhy) {
    Drive d;
    const struct {
        const char* what;
        bool close;
        fs::path file;
        const char* err;
    } cases[] = {
        {"a folder (<dir)", false, d.map(), "standard input is a folder: no file name can be read from it"},
        {"closed (<&-)", true, "", "read error on standard input (Bad file descriptor)"},
        {"empty (</dev/null)", false, "/dev/null", "standard input ended before a file name was typed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions o;
        o.close_stdin = c.close;
        o.stdin_from = c.file;
        const RunResult r = dztest::run_program(d, "", o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("dezadari: ") + c.err + "\n");
        EXPECT_EQ(d.listing(), std::vector<std::string>{"abc.txt"});
    }
}

// ------------------------------------------------------------ the solution's outcome

// An AT file of na beats whose channel J of beat I is value(I, J).
template <class F>
void put_at_file(const fs::path& p, int na, F value) {
    std::ofstream f(p, std::ios::binary);
    f << na << "\n";
    for (int I = 1; I <= na; ++I) {
        f << I << "\n";
        for (int J = 1; J <= 64; ++J) f << value(I, J) << (J % 8 == 0 ? "\n" : " ");
    }
}

TEST(Outcome, NoVariationAndAnOverflowedSolutionAreToldOnce) {
    const std::string none = "dezadari: no variation between the beats: every loading is 0\n";
    const struct {
        const char* what;
        int na;
        long long (*value)(int, int);
        int status;
        std::string err;
    } cases[] = {
        {"constant data", 20, [](int, int) { return 7LL; }, 0, none},
        {"one beat", 1, [](int, int J) { return 100LL + J; }, 0, none},
        // Every channel moves with the beats by about 1.6E9: the sums of
        // squares inside the solver pass the float range.
        {"values near 1.6E9", 20,
         [](int I, int J) { return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J; }, 1,
         "dezadari: the eigen solution overflowed single precision (result code 0): the maps are not meaningful\n"},
        {"ordinary data", 20, [](int I, int J) { return 100LL + (I * J) % 17 + J; }, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dztest::Drive d("dz-e2e-outcome");
        put_at_file(d.map() / "v.txt", c.na, c.value);
        const RunResult r = dztest::run_program(d, "v\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find(" third eigen"), std::string::npos) << "the maps are drawn all the same";
        EXPECT_TRUE(fs::exists(d.map() / "veig.bmp"));
    }
}

}  // namespace
