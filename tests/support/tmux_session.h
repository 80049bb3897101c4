// tmux_session.h - a terminal for a test: a tmux server of the test's own
// (its own socket) with one session "dz", its pane read back as a user sees
// it, and waiting for what it shows. Header only, beside program_run.h.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace dztest {

inline const std::filesystem::path kTmux = "/usr/bin/tmux";

// A tmux server on the socket TAG-PID, ended with the object; its commands
// run in the folder dir.
class Tmux {
public:
    Tmux(const std::filesystem::path& dir, const std::string& tag)
        : dir_(dir), socket_(tag + "-" + std::to_string(::getpid())) {}
    ~Tmux() { tmux({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    RunResult tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {kTmux.string(), "-L", socket_, "-f", "/dev/null"});
        RunOptions o;
        o.seconds = 30;
        return run(args, "", dir_, o);
    }
    // The whole pane, its history included, wrapped lines joined.
    std::string pane() const { return tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "dz"}).out; }
    // The pane's rows as the screen shows them, a wrapped line on two rows.
    std::string rows() const { return tmux({"capture-pane", "-p", "-S", "-", "-t", "dz"}).out; }

private:
    std::filesystem::path dir_;
    std::string socket_;
};

// Waits up to seconds for done() to hold.
template <class F>
bool wait_for(F done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace dztest
