// The command line's system services: the processors it may use and the
// stop request that SIGINT, SIGTERM, SIGPIPE and SIGHUP make.
#include <gtest/gtest.h>

#include <sched.h>

#include <csignal>

#include "platform.h"
#include "process.h"

namespace {

TEST(Process, TheUsableProcessorsAreTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(kit::platform::usable_processors(), unsigned(CPU_COUNT(&set)));
    EXPECT_GE(kit::platform::usable_processors(), 1u);
}

TEST(Process, TheFirstStopSignalIsKeptAndTheProcessLivesOn) {
    kit::install_stop_handlers();
    for (const int first : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
        kit::set_stop_signal(0);
        EXPECT_EQ(kit::stop_signal(), 0);
        ASSERT_EQ(std::raise(first), 0);
        EXPECT_EQ(kit::stop_signal(), first);
        // A second signal, of any of these kinds, changes nothing and kills nothing.
        ASSERT_EQ(std::raise(first == SIGINT ? SIGTERM : SIGINT), 0);
        ASSERT_EQ(std::raise(first), 0);
        EXPECT_EQ(kit::stop_signal(), first);
    }
    kit::set_stop_signal(0);
}

}  // namespace
