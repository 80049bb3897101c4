// golden_cases.h - the inputs of the golden results, shared by make_golden.cpp
// (which computes them) and test_hoqrvs.cpp (which checks them).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "matrices.h"

namespace golden {

// Lists the solver's input matrices and defines the records that hold its expected results. Small
// cases carry their entries and full expected arrays, while larger ones are regenerated from a
// seed and compared by hash. Results pair with cases by position, so adding or reordering a case
// means regenerating the golden table.
struct Small {
    const char* name;
    int n;
    std::int32_t mode;
    std::vector<float> a;  // column-major n x n
};

inline std::vector<Small> small_cases() {
    return {
        {"two", 2, 1, {2, 1, 1, 2}},
        {"three", 3, 1, {4, 1, 2, 1, 3, 0, 2, 0, 1}},
        {"three-values", 3, 0, {4, 1, 2, 1, 3, 0, 2, 0, 1}},
        {"four", 4, 1, {4, -1, 0.5f, 2, -1, 3, 1, 0, 0.5f, 1, -2, 1.5f, 2, 0, 1.5f, 1}},
    };
}

struct Hashed {
    const char* name;
    int n;
    std::int32_t mode;
    testmat::Family family;
    std::uint64_t seed;
    // A fresh generator on every call makes repeated calls return the same matrix.
    std::vector<float> matrix() const {
        testmat::Rng g(seed);
        return testmat::make(family, n, n, g);
    }
};

inline std::vector<Hashed> hashed_cases() {
    return {
        {"random-60-vectors", 60, 1, testmat::Family::Random, 60},
        {"random-60-values", 60, 0, testmat::Family::Random, 60},
        {"few-beats-60-vectors", 60, 1, testmat::Family::FewBeats, 3},
        {"rank-deficient-37-vectors", 37, 1, testmat::Family::RankDeficient, 37},
    };
}

struct SmallResult {
    const char* name;
    std::int32_t icode;
    std::vector<float> eig, a;
};
struct HashedResult {
    const char* name;
    std::int32_t icode;
    std::uint64_t eig_hash, a_hash;
};

// FNV-1a over the bits of the floats.
inline std::uint64_t fnv(const std::vector<float>& v) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (float x : v) {
        std::uint32_t b;
        std::memcpy(&b, &x, 4);
        // Shifts feed the low byte first whatever the machine's byte order. Since bits are hashed,
        // 0.0f and -0.0f give different results.
        for (int k = 0; k < 4; ++k) {
            h ^= (b >> (8 * k)) & 0xFFu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

}  // namespace golden
