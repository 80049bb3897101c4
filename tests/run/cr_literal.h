// cr_literal.h - CR with its loops in the written order (rows, then columns,
// then beats innermost), for the bit-for-bit comparison with the production
// layout and for the benchmark beside it. Test code only.
#pragma once

#include <cstdint>

#include "precision.h"

namespace literal {

inline void CR(const float* X, float* M, float* R, const std::int32_t& N) {
    using dz::f32;
    constexpr int C = 60;
    auto x = [&](int i, int k) { return X[(k - 1) * C + (i - 1)]; };
    for (int i = 1; i <= C; ++i) M[i - 1] = 0.0f;
    for (int i = 1; i <= C; ++i) {
        float s = 0.0f;
        for (int k = 1; k <= N; ++k) s = f32(double(s) + double(x(i, k)));
        M[i - 1] = f32(double(s) / double(static_cast<float>(N)));
    }
    for (int j = 1; j <= C; ++j) {
        for (int i = 1; i <= C; ++i) {
            float s = 0.0f;
            for (int k = 1; k <= N; ++k)
                s = f32(double(s) + (double(x(j, k)) - double(M[j - 1])) * (double(x(i, k)) - double(M[i - 1])));
            R[(i - 1) * C + (j - 1)] = f32(double(s) / double(static_cast<float>(N)));
        }
    }
}

}  // namespace literal
