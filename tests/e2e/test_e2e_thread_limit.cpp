// test_e2e_thread_limit.cpp - the built program under a real limit on the
// threads it may have (RLIMIT_NPROC, which counts every thread of a user):
// it goes on with the workers it could start, or, with none, ends with a
// clear message, writing nothing and leaving nothing behind.
//
// The limit binds only a user without privileges: the run is started by
// prlimit and setpriv as an unused user id, which needs the super-user.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path SAMPLE = fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt";

// A user id that no process has (so that the limit counts this run only).
uid_t unused_uid() { return uid_t(3'100'000 + ::getpid() % 100'000); }

TEST(ThreadLimit, TheBatchGoesOnWithTheThreadsItCouldStartOrEndsCleanlyWithNone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the super-user, to run the program as a user the limit binds";
    for (const char* tool : {"/usr/bin/prlimit", "/usr/bin/setpriv"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is missing (util-linux)";
    const struct {
        const char* what;
        int threads;  // the limit: the main thread and threads - 1 more
        int status;
        std::size_t reports;
    } cases[] = {
        {"room for two workers of 4096 asked", 3, 0, 6},
        {"room for no worker", 1, 1, 0},
    };
    const uid_t uid = unused_uid();
    const std::string id = std::to_string(uid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dztest::Drive d("dz-e2e-threads");
        const std::string limit = std::to_string(c.threads);
        std::vector<std::string> args = {"/usr/bin/prlimit", "--nproc=" + limit + ":" + limit, "/usr/bin/setpriv",
                                         "--reuid=" + id, "--regid=" + id, "--clear-groups", DZ_PROGRAM, "-j", "4096",
                                         "--format", "bmp,png", "--summary", "s.csv", "--html", "index.html"};
        for (const char* const name : {"p1.txt", "p2.txt", "p3.txt", "p4.txt", "p5.txt", "p6.txt"}) {
            fs::copy_file(SAMPLE, d.map() / name);
            args.push_back(name);
        }
        ASSERT_EQ(::chown(d.root.c_str(), uid, gid_t(uid)), 0);
        for (const auto& e : fs::recursive_directory_iterator(d.root))
            ASSERT_EQ(::chown(e.path().c_str(), uid, gid_t(uid)), 0);
        dztest::RunOptions o;
        o.cwd = d.map();
        // LeakSanitizer's check at the end needs a thread of its own, which
        // the limit refuses (in a sanitizer build; elsewhere the variable is unused).
        const char* asan = std::getenv("ASAN_OPTIONS");
        o.env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"};
        const dztest::RunResult r = dztest::run(args, "", d.root, o);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::ptrdiff_t(c.reports)) << r.out;
        std::vector<std::string> written;
        for (const std::string& name : d.listing())
            if (name.find(".txt") == std::string::npos) written.push_back(name);
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(written.size(), 2 * c.reports + 2) << "two charts a file, the summary and the page";
            EXPECT_TRUE(fs::exists(d.map() / "s.csv"));
        } else {
            EXPECT_EQ(r.err, "dezadari: cannot start worker threads: Resource temporarily unavailable\n");
            EXPECT_EQ(written, std::vector<std::string>{}) << "no summary, no page, no temporary file";
        }
    }
}

}  // namespace
