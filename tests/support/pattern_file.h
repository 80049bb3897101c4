// pattern_file.h - an AT data file whose principal components are known:
// 16 beats, the kept channels in three groups, each group one fixed pattern
// of the beats (square waves, orthogonal to each other), so that component J
// is the pattern of group J alone.
//   group 1  kept channels 1..28  50 + a p1(b) + w p4(b), a = 3..6, w = +-1
//            kept channel 29       50 - 3 p1(b)            (flip: 50 + 3 p1(b))
//   group 2  kept channels 30..50  50 + 3 p2(b)
//   group 3  kept channels 51..60  50 - 2 p3(b)
// p4 (every other beat) is a fourth, smaller component of its own (w is +1
// where a is 3 or 6, -1 where it is 4 or 5, so that it is orthogonal to
// component 1 over the channels too); so kept channel 29 alone follows
// component 1 wholly: its loading has the largest magnitude (1, the others
// at most 6/sqrt(37)), and it runs against the rest of its group unless
// flipped. Every
// centred value, product and sum of the covariance is a small integer, exact
// in single precision: the groups are uncorrelated to the bit.
#pragma once

#include <string>

#include "atfile.h"

namespace dztest {

inline constexpr int PATTERN_BEATS = 16;
inline constexpr int PATTERN_PURE = 29;  // the kept channel that follows component 1 alone

// Pattern p (1..4) at beat b (1..16): +1 or -1, square waves of periods 16,
// 8, 4 and 2 beats, orthogonal to each other and to a constant.
inline int pattern(int p, int b) {
    const int k = b - 1;
    return (k >> (4 - p)) % 2 == 0 ? 1 : -1;
}

// The group (1..3) of kept channel K.
inline int pattern_group(int K) { return K <= 29 ? 1 : K <= 50 ? 2 : 3; }

// The value of kept channel K at beat b; flip turns kept channel 29 over.
inline int pattern_value(int K, int b, bool flip = false) {
    if (K == PATTERN_PURE) return 50 - (flip ? -3 : 3) * pattern(1, b);
    switch (pattern_group(K)) {
        case 1:
            return 50 + (3 + K % 4) * pattern(1, b) + (K % 4 == 0 || K % 4 == 3 ? 1 : -1) * pattern(4, b);
        case 2:
            return 50 + 3 * pattern(2, b);
        default:
            return 50 - 2 * pattern(3, b);
    }
}

// The file's text: NA, then each beat's number and its 64 channels (the four
// channels that are not kept hold 0).
inline std::string pattern_file(bool flip = false) {
    std::string s = std::to_string(PATTERN_BEATS) + "\n";
    for (int b = 1; b <= PATTERN_BEATS; ++b) {
        int values[64] = {};
        for (int K = 1; K <= 60; ++K) values[detail::kept_to_channel(K) - 1] = pattern_value(K, b, flip);
        s += std::to_string(b) + "\n";
        for (int J = 0; J < 64; ++J) s += std::to_string(values[J]) + (J % 16 == 15 ? "\n" : " ");
    }
    return s;
}

}  // namespace dztest
