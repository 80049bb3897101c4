// analysis.cpp - channel means, centring, the covariance matrix CR and the
// factor loadings of the first three principal components.
//
// Every table and accumulator is a float; each expression is evaluated in
// double and rounded once through dz::f32, so every running sum is rounded
// after each addition, in the order the loops give. CR is laid out for speed
// (beats outermost, so each step is a contiguous update of the whole matrix)
// while every element still sums its own terms over the beats 1, 2, ..., N.
// Left out on purpose: scaling to correlations (the loadings do that) and any
// sign convention for the eigenvectors (the maps show whatever HOQRVS gives).
#include "analysis.h"

#include <cmath>

#include "hoqrvs.h"
#include "precision.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

using dz::f32;

// centre_channels(XAT, AVE, NA)
//   XAT  in/out  kept channels x beats; beats 1..NA are centred in place.
//   AVE  out     the mean of each kept channel over beats 1..NA (divisor NA).
//   NA   in      number of beats. NA <= 0 sums nothing and divides 0 by NA,
//                which the reader of the data file never lets through.
// Each channel's mean is its own running sum over beats 1..NA in order, then
// its division, then its centring. The channels are independent of each
// other, so the 60 sums run side by side, beat by beat (the table is laid
// out channel fastest): 60 sums under way at once instead of one long chain
// of dependent additions, and the same bits.
void centre_channels(ChannelTable& XAT, Vec60& AVE, std::int32_t NA) {
    for (int k = 1; k <= KEPT; ++k) AVE(k) = 0.0f;
    for (int i = 1; i <= NA; ++i)
        for (int k = 1; k <= KEPT; ++k) AVE(k) = f32(double(XAT(k, i)) + double(AVE(k)));
    for (int k = 1; k <= KEPT; ++k) AVE(k) = f32(double(AVE(k)) / double(static_cast<float>(NA)));
    for (int i = 1; i <= NA; ++i)
        for (int k = 1; k <= KEPT; ++k) XAT(k, i) = f32(double(XAT(k, i)) - double(AVE(k)));
}

namespace {

// The beats of one chunk of CR's sums: the chunk's terms, a row per beat.
constexpr int kChunk = 32;
using Terms = double[kChunk][KEPT];

// Adds the terms of beats 1..nk of y to the running sums of R's lower
// triangle, element by element in the order of the beats.
void add_chunk(const Terms& y, int nk, float* R) {
    constexpr int C = KEPT;
    for (int k = 0; k < nk; ++k) {
        for (int i = 0; i < C; ++i) {
            float* r = R + i * C;  // column I: elements (J, I), J = I..60
            const double yi = y[k][i];
            for (int j = i; j < C; ++j) r[j] = f32(double(r[j]) + y[k][j] * yi);
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(DZ_HAVE_TARGET_CLONES) && \
    !defined(DZ_NO_CLONES)
#define DZ_CR_AVX2 1

// The same sums with AVX2, tile by tile: rows J0..J0+4*RV-1 and columns
// I0..I0+COLS-1 (0-based), four rows to a vector, the tile's running sums
// (floats) held in registers across the chunk's beats instead of loaded and
// stored at every beat, and 32 of them under way at once, enough to hide the
// latency of each one's conversion to double, addition and rounding back to
// float. Those are the scalar code's operations lane by lane (no FMA), so
// every bit is the same. The tiles on the diagonal also sum elements of the
// upper triangle, which CR's copy overwrites.
template <int RV, int COLS>
__attribute__((target("avx2"), always_inline)) inline void add_tile_avx2(const Terms& y, int nk, float* R, int j0,
                                                                         int i0) {
    constexpr int C = KEPT;
    __m128 acc[COLS][RV];
    for (int c = 0; c < COLS; ++c)
        for (int v = 0; v < RV; ++v) acc[c][v] = _mm_loadu_ps(R + (i0 + c) * C + j0 + 4 * v);
    for (int k = 0; k < nk; ++k) {
        __m256d yj[RV];
        for (int v = 0; v < RV; ++v) yj[v] = _mm256_loadu_pd(&y[k][j0 + 4 * v]);
        for (int c = 0; c < COLS; ++c) {
            const __m256d yi = _mm256_broadcast_sd(&y[k][i0 + c]);
            for (int v = 0; v < RV; ++v)
                acc[c][v] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(acc[c][v]), _mm256_mul_pd(yj[v], yi)));
        }
    }
    for (int c = 0; c < COLS; ++c)
        for (int v = 0; v < RV; ++v) _mm_storeu_ps(R + (i0 + c) * C + j0 + 4 * v, acc[c][v]);
}

__attribute__((target("avx2"))) void add_chunk_avx2(const Terms& y, int nk, float* R) {
    constexpr int C = KEPT;
    static_assert(C % 8 == 4, "rows 1..56 go in blocks of 8, rows 57..60 in one of 4");
    for (int j0 = 0; j0 + 8 <= C; j0 += 8)  // 8 rows, columns 1..J0+8 four at a time
        for (int i0 = 0; i0 < j0 + 8; i0 += 4) add_tile_avx2<2, 4>(y, nk, R, j0, i0);
    constexpr int last = C - 4;  // 4 rows, columns 1..56 eight at a time, then 57..60
    for (int i0 = 0; i0 < last; i0 += 8) add_tile_avx2<1, 8>(y, nk, R, last, i0);
    add_tile_avx2<1, 4>(y, nk, R, last, last);
}
#endif

}  // namespace

// CR(X, M, R, N)                                  all arguments by reference
//   X  in   60 x N floats, channel fastest: the centred values, a column per beat.
//   M  out  60 floats: M(I) = (sum over K of X(I,K)) / N.
//   R  out  60 x 60 floats: R(J,I) = (sum over K of (X(J,K)-M(J))(X(I,K)-M(I))) / N.
//   N  in   number of beats; the divisor of both (N, not N - 1).
// The 1830 elements of the lower triangle are summed and the upper triangle
// copied from them; R(J,I) and R(I,J) would add the same products in the same
// order, so the copy is what summing them would give, and R is exactly symmetric.
// The running sums live in M and R themselves until the final division.
DZ_CLONES void CR(const float* X, float* M, float* R, const std::int32_t& N) {
    constexpr int C = KEPT;
    for (int i = 0; i < C; ++i) M[i] = 0.0f;
    for (int k = 0; k < N; ++k) {
        const float* x = X + std::ptrdiff_t(k) * C;
        for (int i = 0; i < C; ++i) M[i] = f32(double(M[i]) + double(x[i]));
    }
    for (int i = 0; i < C; ++i) M[i] = f32(double(M[i]) / double(static_cast<float>(N)));

    for (int e = 0; e < C * C; ++e) R[e] = 0.0f;
    // The beats go in chunks: the chunk's terms X(J,K) - M(J), formed in
    // double (the term's own subtraction), then summed into R.
    double y[kChunk][C];
    for (int k0 = 0; k0 < N; k0 += kChunk) {
        const int nk = N - k0 < kChunk ? N - k0 : kChunk;
        for (int k = 0; k < nk; ++k) {
            const float* x = X + std::ptrdiff_t(k0 + k) * C;
            for (int j = 0; j < C; ++j) y[k][j] = double(x[j]) - double(M[j]);
        }
#ifdef DZ_CR_AVX2
        if (__builtin_cpu_supports("avx2")) {
            add_chunk_avx2(y, nk, R);
            continue;
        }
#endif
        add_chunk(y, nk, R);
    }
    // Only the lower triangle is summed: element (I, J) adds the terms
    // y(I) y(J) in the same order as (J, I) adds y(J) y(I), and a product of
    // two doubles does not depend on their order, so the upper triangle is
    // the lower one to the bit (the test against the literal loop checks it).
    for (int i = 0; i < C; ++i) {
        for (int j = i + 1; j < C; ++j) R[j * C + i] = R[i * C + j];
    }
    for (int e = 0; e < C * C; ++e) R[e] = f32(double(R[e]) / double(static_cast<float>(N)));
}

namespace {

// Tolerance and mode of the eigen solution: the relative tolerance 1.0E-7 is
// about the spacing of single-precision numbers near 1, eigenvectors wanted.
constexpr float kEps = 1.0E-7f;
constexpr std::int32_t kWithVectors = 1;

}  // namespace

namespace detail {

// map_value(FL): the map value of one loading, FL x 100 truncated toward zero
// (not rounded: 0.299... gives 29, -0.299... gives -29). FL x 100 is exact in
// double, so only the truncation acts. A loading that is not finite gives 0.
std::int16_t map_value(float fl) {
    if (!std::isfinite(fl)) return 0;
    return dz::low16(dz::trunc_i32(double(fl) * 100.0));
}

// loadings(COV, EIG, VAR, FL, IFL): the loadings of components 1..3 from a
// finished eigen solution, and their map values.
//   COV  in   column J the eigenvector of EIG(J).   EIG  in  eigenvalues.
//   VAR  in   the channel variances.
//   FL   out  FL(I,J) = sqrt(EIG(J)) COV(I,J) / sqrt(VAR(I)), J = 1..3.
//   IFL  out  map_value(FL(I,J)), between -100 and 100.
// Outcomes the formula leaves open, each made a loading of 0 (map value 0):
//   - VAR(I) = 0 (a constant channel): the division by zero;
//   - EIG(J) < 0 (data spanning fewer than three directions): no square root;
//   - any loading that is not finite (NaN input, a failed solution).
void loadings(const Matrix60& COV, const Vec60& EIG, const Vec60& VAR, Loadings& FL, MapValues& IFL) {
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= KEPT; ++i) {
            if (!(EIG(j) >= 0.0f) || !(VAR(i) > 0.0f)) {
                FL(i, j) = 0.0f;
                continue;
            }
            // The product is rounded to float before the division.
            const float num = f32(std::sqrt(double(EIG(j))) * double(COV(i, j)));
            const float fl = f32(double(num) / std::sqrt(double(VAR(i))));
            FL(i, j) = std::isfinite(fl) ? fl : 0.0f;
        }
    }
    for (int i = 1; i <= KEPT; ++i)
        for (int j = 1; j <= 3; ++j) IFL(i, j) = map_value(FL(i, j));
}

}  // namespace detail

// principal_components(COV, EIG, WK, VAR, FL, IFL, ICODE)
//   COV  in/out  the covariance matrix; on return column J is the eigenvector
//                of EIG(J) (sign as HOQRVS leaves it).
//   EIG  out     eigenvalues, largest first.   WK  out  solver work, unused.
//   VAR  in      the channel variances, COV's diagonal before the solution.
//   FL, IFL out  the loadings of components 1..3 and their map values
//                (detail::loadings).
//   ICODE out    HOQRVS's result code, for the client to report (with
//                solution_outcome()).
// The result code is not examined here; the rules of detail::loadings
// keep whatever a failed solution leaves from reaching the maps as an
// undefined conversion.
void principal_components(Matrix60& COV, Vec60& EIG, Vec60& WK, const Vec60& VAR, Loadings& FL,
                          MapValues& IFL, std::int32_t& ICODE) {
    ICODE = kWithVectors;
    const std::int32_t n = KEPT;
    HOQRVS(COV.data(), n, n, EIG.data(), WK.data(), kEps, ICODE);
    detail::loadings(COV, EIG, VAR, FL, IFL);
}

// solution_outcome(COV, EIG, VAR): OVERFLOWED when any of VAR, EIG or the
// eigenvectors in COV is not finite (the sums of squares inside the solver
// left the float range: the loadings rules then give zeros or noise);
// otherwise NO_VARIATION when every VAR is 0; otherwise MEANINGFUL.
SolutionOutcome solution_outcome(const Matrix60& COV, const Vec60& EIG, const Vec60& VAR) {
    bool constant = true;
    for (int i = 1; i <= KEPT; ++i) {
        if (!std::isfinite(VAR(i)) || !std::isfinite(EIG(i))) return SolutionOutcome::OVERFLOWED;
        for (int j = 1; j <= KEPT; ++j)
            if (!std::isfinite(COV(i, j))) return SolutionOutcome::OVERFLOWED;
        constant = constant && VAR(i) == 0.0f;
    }
    return constant ? SolutionOutcome::NO_VARIATION : SolutionOutcome::MEANINGFUL;
}

// component_signs(rule, FL, REF): see analysis.h. The largest magnitude is
// found by a strict comparison, so the first of equal magnitudes wins; a
// component whose loadings are all 0 keeps its sign.
Signs component_signs(SignRule rule, const Loadings& FL, const Loadings* REF) {
    Signs signs{1, 1, 1};
    for (int j = 1; j <= 3; ++j) {
        const std::size_t s = std::size_t(j - 1);
        if (rule == SignRule::LARGEST) {
            int largest = 1;
            for (int i = 2; i <= KEPT; ++i)
                if (std::fabs(FL(i, j)) > std::fabs(FL(largest, j))) largest = i;
            if (FL(largest, j) < 0.0f) signs[s] = -1;
        } else if (rule == SignRule::REFERENCE && REF != nullptr) {
            double sum = 0.0;
            for (int i = 1; i <= KEPT; ++i) sum = double(FL(i, j)) * double((*REF)(i, j)) + sum;
            if (sum < 0.0) signs[s] = -1;
        }
    }
    return signs;
}

// turn_components(signs, COV, FL, IFL): see analysis.h.
void turn_components(const Signs& signs, Matrix60& COV, Loadings& FL, MapValues& IFL) {
    for (int j = 1; j <= 3; ++j) {
        if (signs[std::size_t(j - 1)] != -1) continue;
        for (int i = 1; i <= KEPT; ++i) {
            COV(i, j) = -COV(i, j);
            FL(i, j) = -FL(i, j);
            IFL(i, j) = detail::map_value(FL(i, j));
        }
    }
}

// component_scores(COV, XAT, NA, SC): see analysis.h.
// The three components' sums of a beat are run side by side, each in its
// own order (channel 1 first, one rounding a step), so that they overlap
// rather than wait on each other, and each channel's value is loaded once.
void component_scores(const Matrix60& COV, const ChannelTable& XAT, std::int32_t NA, Scores& SC) {
    for (int b = 1; b <= MAXBEATS; ++b) {
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        if (b <= NA) {
            for (int i = 1; i <= KEPT; ++i) {
                const double x = double(XAT(i, b));
                s1 = f32(double(COV(i, 1)) * x + double(s1));
                s2 = f32(double(COV(i, 2)) * x + double(s2));
                s3 = f32(double(COV(i, 3)) * x + double(s3));
            }
        }
        SC(b, 1) = s1;
        SC(b, 2) = s2;
        SC(b, 3) = s3;
    }
}
