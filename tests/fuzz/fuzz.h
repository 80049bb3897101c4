// fuzz.h - what every fuzz target of this folder shares.
//
// Each target defines the libFuzzer entry point below. The same source is
// linked two ways: with libFuzzer in the clang fuzz build (make fuzz), and
// with replay_main.cpp in every build, where ctest runs the target over its
// corpus (the seeds and every input a fuzz run has found) as a regression
// test. A failed property ends the process through check(), which libFuzzer
// reports as a crash and the replay as a failed test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// Ends the process at once when a property of the target does not hold.
inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
