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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path FIXTURE = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Drive {
    fs::path root;
    Drive() {
        char tmpl[] = "/tmp/dz-e2e-hard.XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(map());
    }
    ~Drive() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;
    fs::path map() const { return root / "data" / "map"; }
    // Every entry below the data folder, as relative paths, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(map()))
            names.push_back(fs::relative(e.path(), map()).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct RunResult {
    int status = -1;
    std::string out, err;
};

// DZ_PROGRAM with "abc" typed, headless, drive d: at the drive's folder.
RunResult run_abc(const Drive& d) {
    const fs::path in = d.root / "stdin.txt", out = d.root / "stdout.txt", err = d.root / "stderr.txt";
    std::ofstream(in, std::ios::binary) << "abc\n";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") ||
            v.starts_with("DEZADARI_DRIVE_D=") || v.starts_with("LC_ALL=") || v.starts_with("LANG="))
            continue;
        env.emplace_back(v);
    }
    env.push_back("DEZADARI_DRIVE_D=" + d.root.string());
    env.push_back("LC_ALL=C.UTF-8");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(in.c_str(), "rb", stdin) || !std::freopen(out.c_str(), "wb", stdout) ||
            !std::freopen(err.c_str(), "wb", stderr))
            std::_Exit(126);
        char* argv[] = {const_cast<char*>(DZ_PROGRAM), nullptr};
        ::execve(DZ_PROGRAM, argv, envp.data());
        std::_Exit(127);
    }
    RunResult r;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "the program did not end within a minute";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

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
