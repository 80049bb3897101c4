// process.cpp - processors, terminal check and stop signals (see process.h).
#include "process.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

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

unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void install_stop_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // reads and writes of the files in flight go on
    for (const int s : {SIGINT, SIGTERM, SIGPIPE}) ::sigaction(s, &sa, nullptr);
}

int stop_signal() { return g_stop.load(); }

void set_stop_signal(int signal_number) { g_stop.store(signal_number); }

}  // namespace kit
