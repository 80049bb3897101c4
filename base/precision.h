// precision.h - the rounding rules of the numeric core, in one place.
//
// Every table and accumulator of dezadari is a float. Each expression is
// evaluated in double and rounded to float exactly once, when it is assigned;
// a running sum is such an assignment, so it is rounded after every addition.
// In code that reads:
//
//     s = f32(double(s) + double(x[k]) * double(y[k]));   // one rounding
//
// The build pins what protects this: -ffp-contract=off (no fused multiply-add
// skipping the rounding of a product) and no fast-math (no reordered sums).
//
// Conversions from real to integer truncate toward zero. A C++ cast of a NaN
// or of a value outside the target's range is undefined, so the helpers below
// define those cases instead of leaving them to the cast.
#pragma once

#include <cmath>
#include <cstdint>

// DZ_CLONES: a hot routine compiled twice, for the x86-64 baseline and for
// AVX2, the loader picking the one the processor runs, where the build has
// target_clones (DZ_HAVE_TARGET_CLONES, from base/CMakeLists.txt); else the
// baseline alone is built. Both do the same IEEE operations element by
// element (no FMA: the build has -ffp-contract=off and the AVX2 clone does not
// enable FMA), so the bits do not depend on the clone. DZ_NO_CLONES builds the
// baseline alone (its test, and the ThreadSanitizer build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(DZ_HAVE_TARGET_CLONES) && \
    !defined(DZ_NO_CLONES)
#define DZ_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define DZ_CLONES
#endif

namespace dz {

// The one rounding point: a double-precision value stored as a float.
[[nodiscard]] constexpr float f32(double v) noexcept { return static_cast<float>(v); }

// Truncation toward zero into a 32-bit integer, defined for every double:
// NaN gives 0, and values beyond the range saturate at its ends.
[[nodiscard]] inline std::int32_t trunc_i32(double v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);  // in range: the cast truncates toward zero
}

// The low 16 bits of a 32-bit integer, read as a signed 16-bit integer
// (two's complement wrap, as a 2-byte integer assignment does).
[[nodiscard]] constexpr std::int16_t low16(std::int32_t v) noexcept {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu));
}

}  // namespace dz
