// process.cpp - the stop signals (see process.h).
#include "process.h"

#include <atomic>

#include "platform.h"

namespace kit {

namespace {
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

extern "C" void on_stop_signal(int signal_number) {
    // The first signal's number is kept: it makes the exit status.
    int none = 0;
    g_stop.compare_exchange_strong(none, signal_number);
}
}  // namespace

void install_stop_handlers() { platform::on_stop_signals(on_stop_signal); }

int stop_signal() { return g_stop.load(); }

bool stopped_by_closed_pipe() {
    const int pipe = platform::closed_pipe_signal();
    return pipe != 0 && g_stop.load() == pipe;
}

void set_stop_signal(int signal_number) { g_stop.store(signal_number); }

}  // namespace kit
