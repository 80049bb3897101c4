// The batch when the system gives fewer worker threads than asked for, or
// none: a thread starter that refuses after a few, as std::thread does under
// a thread or memory limit. The batch goes on with the threads it got; with
// none it writes nothing and says why.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch.h"
#include "bmp.h"
#include "batch_fixtures.h"

namespace {

namespace fs = std::filesystem;

using dztest::Captured;
using dztest::Folder;
using dztest::slurp;

// Starts the first `allowed` threads it is asked for, then throws as
// std::thread does when the system has none to give.
struct LimitedStarter {
    explicit LimitedStarter(int threads) : allowed(threads) {}
    int allowed;
    std::atomic<int> asked{0};
    std::thread operator()(std::function<void()> work) {
        if (asked++ >= allowed) throw std::system_error(EAGAIN, std::generic_category());
        return std::thread(std::move(work));
    }
};

// What a batch wrote, and the threads its files were processed on.
struct Seen : Captured {
    std::set<std::thread::id> threads;
    std::size_t files = 0;
    BatchIO io(LimitedStarter& starter) {
        BatchIO io = Captured::io();
        io.start_thread = [&starter](std::function<void()> work) { return starter(std::move(work)); };
        return io;
    }
    ProcessFile process() {
        return [this](const InputFile& in, FileWork&) {
            {
                std::lock_guard<std::mutex> lock(m);
                threads.insert(std::this_thread::get_id());
                ++files;
            }
            FileOutcome o = dztest::path_outputs(in);
            o.result.beats = 3;
            return o;
        };
    }
};

TEST(BatchThreads, TheBatchGoesOnWithTheThreadsItGotAndNeverAsksForMoreThanFilesOrJobs) {
    const struct {
        unsigned jobs;
        std::size_t files;
        int allowed;             // threads the system gives
        int asked;               // threads the batch asks for
        std::size_t used;        // threads that process files
    } cases[] = {
        {8, 20, 1, 2, 1},        // one thread, the second refused
        {8, 20, 3, 4, 3},        // three of eight
        {16, 3, 100, 3, 3},      // no more than the files
        {2, 20, 100, 2, 2},      // no more than the jobs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobs << " jobs, " << c.files << " files, " << c.allowed << " threads");
        Folder f;
        std::vector<std::string> args = {"dezadari", "-j", std::to_string(c.jobs), "--summary",
                                         (f.root / "s.csv").string()};
        for (std::size_t i = 0; i < c.files; ++i) {
            std::string name = "p";  // appended: GCC 12 warns falsely of "p" + std::to_string(i)
            name.append(std::to_string(i)).append(".txt");
            args.push_back((f.root / name).string());
        }
        LimitedStarter starter(c.allowed);
        Seen seen;
        EXPECT_EQ(run_command_line(args, seen.process(), seen.io(starter), 2), 0) << seen.err;
        EXPECT_EQ(seen.err, "");
        EXPECT_EQ(starter.asked, c.asked);
        EXPECT_LE(seen.threads.size(), c.used);
        EXPECT_EQ(seen.files, c.files) << "every file processed";
        EXPECT_EQ(std::count(seen.out.begin(), seen.out.end(), '\n'), std::ptrdiff_t(c.files));
        const std::string summary = slurp(f.root / "s.csv");
        EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), std::ptrdiff_t(c.files + 1));
        EXPECT_EQ(f.listing().size(), c.files + 1) << "a chart for each file and the summary, no temporary file";
    }
}

TEST(BatchThreads, WithoutAnyThreadNothingRunsNothingIsWrittenAndTheReasonIsTold) {
    Folder f;
    std::ofstream(f.root / "s.csv") << "an older summary\n";
    std::ofstream(f.root / "index.html") << "an older page\n";
    const std::string F = f.root.string();
    const std::vector<std::string> args = {"dezadari", "-j", "4",          "--summary", F + "/s.csv", "--html",
                                           F + "/index.html", "--format", "png",        F + "/a.txt", F + "/b.txt"};
    LimitedStarter starter(0);
    Seen seen;
    EXPECT_EQ(run_command_line(args, seen.process(), seen.io(starter), 2), 1);
    EXPECT_EQ(seen.err, "dezadari: cannot start worker threads: " + std::generic_category().message(EAGAIN) + "\n");
    EXPECT_EQ(seen.out, "");
    EXPECT_EQ(seen.files, 0u);
    EXPECT_EQ(slurp(f.root / "s.csv"), "an older summary\n");
    EXPECT_EQ(slurp(f.root / "index.html"), "an older page\n");
    EXPECT_EQ(f.listing(), (std::vector<std::string>{"index.html", "s.csv"}));
}

}  // namespace
