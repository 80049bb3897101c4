// random.h - the tests' one random generator: splitmix64, the same stream on
// every machine and standard library (the solver's test matrices and the
// soak's damaged files are made from it). Header only.
#pragma once

#include <cstdint>

namespace dztest {

// The generator is its state; SplitMix64{seed} starts the stream at seed.
struct SplitMix64 {
    std::uint64_t state;

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n), for n > 0.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // True percent times in a hundred.
    bool chance(int percent) { return below(100) < percent; }
    // A float in [-1, 1) with 24 random bits: exact, the same everywhere.
    float uniform() { return static_cast<float>(std::int64_t(next() >> 40) - (1 << 23)) / float(1 << 23); }
};

}  // namespace dztest
