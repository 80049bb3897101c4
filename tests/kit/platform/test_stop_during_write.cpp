// A stop signal during guarded writes (the dialogue's bitmap) that the
// system hands to a thread other than the writer: the temporary file goes
// and the program ends with the signal, as when the writer itself gets it.
// Each case runs in a child process of its own, which the signal ends.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files.h"

namespace {

namespace fs = std::filesystem;

// In the child: a writer thread doing guarded writes back to back, and a
// signal sent to the main thread after `after`. Exits 3 when it outlives it.
[[noreturn]] void write_and_signal_another_thread(const std::string& target, int sig,
                                                  std::chrono::microseconds after) {
    std::signal(sig, SIG_DFL);  // not ignored, whatever the test was started with (a shell's & ignores SIGINT)
    std::atomic<bool> started{false};
    std::thread writer([&] {
        for (;;) {
            std::string reason;
            (void)kit::detail::write_file_atomically(
                target,
                [&](kit::detail::ByteSink& s) {
                    started = true;
                    return s.write("bitmap", 6);
                },
                reason, 0, kit::detail::StopSignals::REMOVE_TEMPORARY);
        }
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(after);
    ::pthread_kill(::pthread_self(), sig);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ::_exit(3);
}

// Whatever the moment, on whatever thread: the program ends with the signal
// and leaves the bitmap whole or none, never a temporary file. (Handled on
// the main thread while the writer went on, the signal once removed one
// write's temporary file while the next one's was being made.)
TEST(StopDuringWrite, ASignalOnAnotherThreadAtAnyMomentLeavesNoTemporaryFile) {
    std::mt19937 rng(20261219);
    for (int k = 0; k < 150; ++k) {
        const int sig = std::array{SIGINT, SIGTERM, SIGHUP}[std::size_t(k % 3)];
        const std::chrono::microseconds after(std::uniform_int_distribution<int>(0, 3000)(rng));
        SCOPED_TRACE(testing::Message() << "run " << k << ", signal " << sig << " after " << after.count() << " us");
        std::string t = "/tmp/dz-stop-write.XXXXXX";
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        const fs::path dir = t;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) write_and_signal_another_thread((dir / "x.bmp").string(), sig, after);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
        fs::remove_all(dir);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << "ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        ASSERT_TRUE(left.empty() || left == std::vector<std::string>{"x.bmp"}) << left.back();
    }
}

}  // namespace
