// flush_handshake.h - how a thread learns that the window loop has put on the
// screen everything drawn before it asked (screen_flush in screen.h), the
// same with every window system.
//
// An ask takes the next ticket and wakes the loop; the loop reads the tickets
// asked before a turn, shows what changed, and marks them served. A loop that
// ends releases every waiting ask, unserved.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kit::detail {

class FlushHandshake {
public:
    // Before the loop starts: asks from now on wait for it.
    void start() {
        std::lock_guard lock(m_);
        running_ = true;
    }

    // Any thread but the loop's: asks, wakes the loop (wake()) and waits until
    // the loop has served the ask. False when no loop runs, or it ended first.
    template <class Wake>
    bool flush(Wake wake) {
        std::unique_lock lock(m_);
        if (!running_) return false;
        const std::uint64_t ticket = ++requested_;
        lock.unlock();
        wake();
        lock.lock();
        cv_.wait(lock, [&] { return served_ >= ticket || !running_; });
        return served_ >= ticket;
    }

    // The loop, before a turn: the last ticket asked so far.
    std::uint64_t asked() {
        std::lock_guard lock(m_);
        return requested_;
    }

    // The loop, after the turn: every ticket up to asked is served.
    void served(std::uint64_t asked) {
        {
            std::lock_guard lock(m_);
            served_ = std::max(served_, asked);
        }
        cv_.notify_all();
    }

    // The loop, at its end: the waiting asks return unserved.
    void stop() {
        {
            std::lock_guard lock(m_);
            running_ = false;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool running_ = false;
    std::uint64_t requested_ = 0;
    std::uint64_t served_ = 0;
};

}  // namespace kit::detail
