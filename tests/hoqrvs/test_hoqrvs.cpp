// test_hoqrvs.cpp - the eigen solver: the small cases that pin the algorithm
// down, its argument checks, bit-exact golden values, bit identity of the
// production layout with the literal version, LAPACK as an independent
// oracle, and the termination study over named families of matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "golden_cases.h"
#include "hoqrvs.h"
#include "hoqrvs_literal.h"
#include "matrices.h"

#ifndef DZ_HAVE_LAPACK
#error "DZ_HAVE_LAPACK must be defined by the build (1: LAPACK is linked as the oracle)"
#endif
#if DZ_HAVE_LAPACK
extern "C" void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w,
                       float* work, const int* lwork, int* info, std::size_t, std::size_t);
#else
// No LAPACK in this build: the oracle test skips before its first call.
void ssyev_(const char*, const char*, const int*, float*, const int*, float*, float*, const int*, int* info,
            std::size_t, std::size_t) {
    *info = -1;
}
#endif

namespace {

#include "golden_hoqrvs.inc"

constexpr float kEps = 1.0E-7f;

struct Result {
    std::vector<float> a, eig, wk;
    std::int32_t icode;
};

// One call of HOQRVS (or of the literal version) on a copy of a.
Result solve(std::vector<float> a, int ld, int n, std::int32_t mode, float eps = kEps, bool lit = false) {
    Result r{std::move(a), std::vector<float>(std::size_t(n), 0.0f), std::vector<float>(std::size_t(n), 0.0f), mode};
    const std::int32_t NDIM = ld, N = n;
    if (lit)
        literal::HOQRVS(r.a.data(), NDIM, N, r.eig.data(), r.wk.data(), eps, r.icode);
    else
        HOQRVS(r.a.data(), NDIM, N, r.eig.data(), r.wk.data(), eps, r.icode);
    return r;
}

// Equal bits, element by element. Any two NaNs count as equal: which NaN an
// operation passes on when both operands are NaN (its sign and payload) is
// the compiler's choice of operand order, not part of the rounding.
bool same_bits(const std::vector<float>& x, const std::vector<float>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i]) && std::isnan(y[i])) continue;
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0) return false;
    }
    return true;
}

float at(const std::vector<float>& a, int ld, int i, int j) { return a[std::size_t(j - 1) * ld + (i - 1)]; }

// ---- the small cases ---------------------------------------------------------

TEST(HoqrvsSmall, TwoByTwoConvergesToExactSigns) {
    const Result r = solve({2, 1, 1, 2}, 2, 2, 1);
    EXPECT_EQ(r.icode, 0);
    EXPECT_EQ(r.eig, (std::vector<float>{3.0f, 1.0f}));
    const float h = 0.70710677f;  // 0.7071068 as a float
    EXPECT_EQ(r.a, (std::vector<float>{-h, -h, -h, h}));
}

TEST(HoqrvsSmall, ThreeByThreeValuesAndSigns) {
    const Result r = solve({4, 1, 2, 1, 3, 0, 2, 0, 1}, 3, 3, 1);
    ASSERT_EQ(r.icode, 0);
    const float eig[] = {5.34646f, 2.72225f, -0.068708f};
    const float vec[3][3] = {{0.84717f, 0.36104f, 0.38982f}, {-0.25557f, 0.92011f, -0.29678f},
                             {-0.46583f, 0.15180f, 0.87176f}};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(r.eig[j], eig[j], 1e-5f) << "eigenvalue " << j + 1;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(at(r.a, 3, i + 1, j + 1), vec[j][i], 1e-5f) << "(" << i + 1 << "," << j + 1 << ")";
    }
}

TEST(HoqrvsSmall, DiagonalMatricesNeedNoSweepAndSortSigned) {
    const Result r = solve({1, 0, 0, 0, 3, 0, 0, 0, 2}, 3, 3, 1);
    EXPECT_EQ(r.icode, 0);
    EXPECT_EQ(r.eig, (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(r.a, (std::vector<float>{0, 1, 0, 0, 0, 1, 1, 0, 0}));  // unit vectors 2, 3, 1
    const Result neg = solve({-1, 0, 0, 0, -5, 0, 0, 0, -2}, 3, 3, 1);
    EXPECT_EQ(neg.eig, (std::vector<float>{-1, -2, -5}));
}

TEST(HoqrvsSmall, ZeroMatrixReturnsIdentity) {
    for (int n : {2, 3, 7}) {
        const Result r = solve(std::vector<float>(std::size_t(n) * n, 0.0f), n, n, 1);
        EXPECT_EQ(r.icode, 0);
        EXPECT_EQ(r.eig, std::vector<float>(std::size_t(n), 0.0f));
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) EXPECT_EQ(at(r.a, n, i, j), i == j ? 1.0f : 0.0f) << "n=" << n;
    }
}

TEST(HoqrvsSmall, ValueOnlyModeLeavesWhatItMust) {
    // N = 2: no reduction step, A entirely unchanged.
    const std::vector<float> a2 = {2, 7, 1, 2};
    const Result r2 = solve(a2, 2, 2, 0);
    EXPECT_EQ(r2.icode, 0);
    EXPECT_EQ(r2.a, a2);
    EXPECT_EQ(r2.eig, (std::vector<float>{3, 1}));
    // N = 6: the strict lower triangle and the rows beyond N are never written.
    testmat::Rng g(6);
    std::vector<float> a = testmat::make(testmat::Family::Random, 6, 8, g);
    for (int j = 1; j <= 6; ++j)
        for (int i = j + 1; i <= 8; ++i) a[std::size_t(j - 1) * 8 + (i - 1)] = 1000.0f + float(i * 10 + j);
    const Result r = solve(a, 8, 6, 0);
    for (int j = 1; j <= 6; ++j)
        for (int i = j + 1; i <= 8; ++i) EXPECT_EQ(at(r.a, 8, i, j), at(a, 8, i, j)) << i << "," << j;
}

TEST(HoqrvsSmall, LowerTriangleHasNoEffect) {
    for (std::int32_t mode : {0, 1}) {
        testmat::Rng g(11);
        const std::vector<float> a = testmat::make(testmat::Family::Random, 9, 9, g);
        std::vector<float> junk = a;
        for (int j = 1; j <= 9; ++j)
            for (int i = j + 1; i <= 9; ++i) junk[std::size_t(j - 1) * 9 + (i - 1)] = std::numeric_limits<float>::quiet_NaN();
        const Result clean = solve(a, 9, 9, mode), dirty = solve(junk, 9, 9, mode);
        EXPECT_TRUE(same_bits(clean.eig, dirty.eig)) << "mode " << mode;
        if (mode != 0) {
            EXPECT_TRUE(same_bits(clean.a, dirty.a));
        }
    }
}

TEST(HoqrvsSmall, AnyNonzeroModeSelectsVectorsAndEndsWithZero) {
    const Result ref = solve({2, 1, 1, 2}, 2, 2, 1);
    for (std::int32_t mode : {1, -1, 5}) {
        const Result r = solve({2, 1, 1, 2}, 2, 2, mode);
        EXPECT_EQ(r.icode, 0) << "mode " << mode;
        EXPECT_EQ(r.a, ref.a) << "mode " << mode;
    }
}

TEST(HoqrvsArguments, InvalidArgumentsWriteNothing) {
    struct Case {
        const char* what;
        int ndim, n;
        float eps;
    };
    const Case cases[] = {
        {"EPS = 0", 3, 3, 0.0f},       {"EPS < 0", 3, 3, -1e-7f},    {"EPS NaN", 3, 3, std::nanf("")},
        {"N = 1", 3, 1, kEps},         {"N = 0", 3, 0, kEps},        {"N = NDIM + 1", 3, 4, kEps},
    };
    for (const Case& c : cases) {
        std::vector<float> a(16, 5.0f), eig(4, 6.0f), wk(4, 7.0f);
        std::int32_t icode = 1;
        const std::int32_t ndim = c.ndim, n = c.n;
        HOQRVS(a.data(), ndim, n, eig.data(), wk.data(), c.eps, icode);
        EXPECT_EQ(icode, HOQRVS_BAD_ARGUMENTS) << c.what;
        EXPECT_EQ(a, std::vector<float>(16, 5.0f)) << c.what;
        EXPECT_EQ(eig, std::vector<float>(4, 6.0f)) << c.what;
        EXPECT_EQ(wk, std::vector<float>(4, 7.0f)) << c.what;
    }
}

TEST(HoqrvsArguments, SameVariableForNdimAndN) {
    std::vector<float> a = {2, 1, 1, 2}, eig(2), wk(2);
    std::int32_t icode = 1;
    const std::int32_t two = 2;
    HOQRVS(a.data(), two, two, eig.data(), wk.data(), kEps, icode);
    EXPECT_EQ(icode, 0);
    EXPECT_EQ(eig, (std::vector<float>{3, 1}));
}

// ---- bits --------------------------------------------------------------------

TEST(HoqrvsGolden, SmallCasesBitExact) {
    const auto cases = golden::small_cases();
    ASSERT_EQ(cases.size(), std::size(kGoldenSmall));
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Result r = solve(cases[c].a, cases[c].n, cases[c].n, cases[c].mode);
        EXPECT_EQ(r.icode, kGoldenSmall[c].icode) << cases[c].name;
        EXPECT_TRUE(same_bits(r.eig, kGoldenSmall[c].eig)) << cases[c].name;
        EXPECT_TRUE(same_bits(r.a, kGoldenSmall[c].a)) << cases[c].name;
    }
}

TEST(HoqrvsGolden, LargerCasesBitExactByHash) {
    const auto cases = golden::hashed_cases();
    ASSERT_EQ(cases.size(), std::size(kGoldenHashed));
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Result r = solve(cases[c].matrix(), cases[c].n, cases[c].n, cases[c].mode);
        EXPECT_EQ(r.icode, kGoldenHashed[c].icode) << cases[c].name;
        EXPECT_EQ(golden::fnv(r.eig), kGoldenHashed[c].eig_hash) << cases[c].name;
        EXPECT_EQ(golden::fnv(r.a), kGoldenHashed[c].a_hash) << cases[c].name;
    }
}

// The production layout (column walks, vector lanes, batched rotations, the
// AVX2 clone where the processor has it) against the literal loops: every
// family, orders 2 to 130 (so every remainder of the column groups and of
// the rotation batches occurs), both modes, a leading dimension larger than
// N with sentinels in the rows beyond N.
TEST(HoqrvsLayout, BitIdenticalToLiteralVersion) {
    int cases = 0;
    for (testmat::Family f : testmat::kAll) {
        for (int n = 2; n <= 130; n += (n < 40 ? 1 : 7)) {
            testmat::Rng g(std::uint64_t(n) * 131 + std::uint64_t(f));
            const int ld = n + (n % 3);
            std::vector<float> a = testmat::make(f, n, ld, g);
            for (int j = 1; j <= n; ++j)
                for (int i = n + 1; i <= ld; ++i) a[std::size_t(j - 1) * ld + (i - 1)] = -77.0f;
            for (std::int32_t mode : {0, 1}) {
                const Result p = solve(a, ld, n, mode), l = solve(a, ld, n, mode, kEps, true);
                ASSERT_EQ(p.icode, l.icode) << testmat::name(f) << " n=" << n;
                ASSERT_TRUE(same_bits(p.eig, l.eig)) << testmat::name(f) << " n=" << n << " mode " << mode;
                ASSERT_TRUE(same_bits(p.a, l.a)) << testmat::name(f) << " n=" << n << " mode " << mode;
                ASSERT_TRUE(same_bits(p.wk, l.wk)) << testmat::name(f) << " n=" << n << " mode " << mode;
                ++cases;
            }
        }
    }
    RecordProperty("cases", cases);
}

// ---- LAPACK as the oracle -------------------------------------------------------

// Eigenvalues, residuals and orthogonality measured against ssyev (Debian's
// reference LAPACK). Bounds are c * n * ulp * |A|, with c generous enough for
// single precision and a QR iteration in a different order.
TEST(HoqrvsOracle, AgreesWithLapackOnRandomSymmetricMatrices) {
    if (!DZ_HAVE_LAPACK) GTEST_SKIP() << "no LAPACK in this build";
    const float ulp = std::numeric_limits<float>::epsilon();
    for (testmat::Family f : {testmat::Family::Random, testmat::Family::Repeated, testmat::Family::RankDeficient,
                              testmat::Family::Tridiagonal}) {
        for (int n : {2, 3, 5, 10, 37, 60, 100}) {
            testmat::Rng g(std::uint64_t(n) * 7 + 3);
            const std::vector<float> a = testmat::make(f, n, n, g);
            const Result r = solve(a, n, n, 1);
            // Eigenvalues equal to within rounding may stall the sweeps
            // (HoqrvsTermination below); what is returned must still be good.
            if (f == testmat::Family::Repeated) {
                ASSERT_TRUE(r.icode == 0 || r.icode == HOQRVS_NO_END) << r.icode;
            } else {
                ASSERT_EQ(r.icode, 0) << testmat::name(f) << " n=" << n;
            }

            std::vector<float> la(a);
            std::vector<float> lw(static_cast<std::size_t>(n));
            int info = 0, lwork = -1, nn = n;
            float q = 0;
            ssyev_("V", "U", &nn, la.data(), &nn, lw.data(), &q, &lwork, &info, 1, 1);
            lwork = int(q);
            std::vector<float> work(static_cast<std::size_t>(lwork));
            ssyev_("V", "U", &nn, la.data(), &nn, lw.data(), work.data(), &lwork, &info, 1, 1);
            ASSERT_EQ(info, 0);

            double anorm = 0;
            for (float v : a) anorm = std::max(anorm, double(std::fabs(v)));
            anorm *= n;
            const double bound = 4.0 * n * ulp * anorm;
            for (int j = 0; j < n; ++j) {
                // LAPACK sorts ascending; ours is descending.
                EXPECT_NEAR(r.eig[j], lw[n - 1 - j], bound) << testmat::name(f) << " n=" << n << " j=" << j;
                if (j > 0) {
                    EXPECT_GE(r.eig[j - 1], r.eig[j]);
                }
            }
            double resid = 0, orth = 0;
            for (int j = 1; j <= n; ++j) {
                for (int i = 1; i <= n; ++i) {
                    double av = 0, vv = 0;
                    for (int k = 1; k <= n; ++k) {
                        av += double(at(a, n, i, k)) * at(r.a, n, k, j);
                        vv += double(at(r.a, n, k, i)) * at(r.a, n, k, j);
                    }
                    resid = std::max(resid, std::fabs(av - double(r.eig[j - 1]) * at(r.a, n, i, j)));
                    orth = std::max(orth, std::fabs(vv - (i == j ? 1.0 : 0.0)));
                }
            }
            EXPECT_LE(resid, bound) << testmat::name(f) << " n=" << n;
            EXPECT_LE(orth, 4.0 * n * ulp) << testmat::name(f) << " n=" << n;
        }
    }
}

// ---- termination ---------------------------------------------------------------

// Thousands of matrices of orders 2 to 120 over every family. Every call
// ends; every family but the repeated eigenvalues ends by itself with 0,
// well inside the sweep limit. The largest count of sweeps per order and the
// number of stalled calls are recorded.
TEST(HoqrvsTermination, EverySweepLoopEnds) {
    long calls = 0, stalled = 0;
    double worst = 0;
    int longest = 0;
    for (testmat::Family f : testmat::kAll) {
        for (int rep = 0; rep < 4; ++rep) {
            for (int n = 2; n <= 120; ++n) {
                testmat::Rng g(std::uint64_t(n) * 1000 + std::uint64_t(rep) * 17 + std::uint64_t(f));
                const std::vector<float> a = testmat::make(f, n, n, g);
                const Result r = solve(a, n, n, 0, kEps, true);
                ++calls;
                if (f == testmat::Family::Repeated && r.icode == HOQRVS_NO_END) {
                    ++stalled;
                } else {
                    ASSERT_EQ(r.icode, 0) << testmat::name(f) << " n=" << n << " rep " << rep;
                    worst = std::max(worst, double(literal::last_sweeps) / n);
                    longest = std::max(longest, literal::last_max_run);
                }
                if (f != testmat::Family::Graded) {
                    for (int j = 1; j < n; ++j) ASSERT_GE(r.eig[j - 1], r.eig[j]) << testmat::name(f) << " n=" << n;
                }
            }
        }
    }
    RecordProperty("calls", std::to_string(calls));
    RecordProperty("stalled", std::to_string(stalled));
    RecordProperty("worst_sweeps_per_order", std::to_string(worst));
    RecordProperty("longest_run_between_splits", std::to_string(longest));
    EXPECT_LT(worst, 3.0);
    // The stall guard must sit far above anything a converging block needs.
    EXPECT_LT(longest, HOQRVS_STALL_SWEEPS / 3);
    EXPECT_GT(stalled, 0);  // the family does find the stall
}

// Regression: Q I Q^T of order 10, the identity up to rounding (Q a
// reflection). Its eigenvalue 1 ten times over leaves a block whose diagonal
// is 1 to the last bit; its off-diagonal stalls near 1E-7, above
// tol = tnorm 1E-7 / 10, and as written the sweeps would never end. The stalled block is split by force, the call
// ends with HOQRVS_NO_END, and the eigenpairs are accurate to single precision.
TEST(HoqrvsTermination, RepeatedEigenvaluesStallAndEndWithNoEnd) {
    testmat::Rng g(10 * 1000 + std::uint64_t(testmat::Family::Repeated));
    const int n = 10;
    const std::vector<float> a = testmat::make(testmat::Family::Repeated, n, n, g);
    const Result p = solve(a, n, n, 1), l = solve(a, n, n, 1, kEps, true);
    EXPECT_EQ(p.icode, HOQRVS_NO_END);
    EXPECT_EQ(l.icode, HOQRVS_NO_END);
    EXPECT_TRUE(same_bits(p.eig, l.eig));
    EXPECT_TRUE(same_bits(p.a, l.a));
    for (int j = 1; j <= n; ++j) {
        EXPECT_NEAR(p.eig[j - 1], 1.0f, 1e-5f) << j;
        double resid = 0;
        for (int i = 1; i <= n; ++i) {
            double av = 0;
            for (int k = 1; k <= n; ++k) av += double(at(a, n, i, k)) * at(p.a, n, k, j);
            resid = std::max(resid, std::fabs(av - double(p.eig[j - 1]) * at(p.a, n, i, j)));
        }
        EXPECT_LT(resid, 1e-5) << j;
    }
}

// Smaller tolerances make the sweeps go on longer but still end. A tolerance
// that underflows to 0 could never be met, not even by an exact zero: it is
// raised to the smallest float, the call reports HOQRVS_NO_END, and the
// results are still right.
TEST(HoqrvsTermination, ToleranceThatUnderflowsIsRaised) {
    testmat::Rng g(5);
    const std::vector<float> a = testmat::make(testmat::Family::Random, 12, 12, g);
    const Result ref = solve(a, 12, 12, 1);
    ASSERT_EQ(ref.icode, 0);
    for (float eps : {1e-12f, 1e-20f, 1e-30f}) {
        const Result r = solve(a, 12, 12, 1, eps);
        EXPECT_EQ(r.icode, 0) << eps;
        for (int j = 0; j < 12; ++j) EXPECT_NEAR(r.eig[j], ref.eig[j], 1e-5f) << eps;
    }
    for (bool lit : {false, true}) {
        const Result tiny_eps = solve(a, 12, 12, 1, std::numeric_limits<float>::denorm_min(), lit);
        EXPECT_EQ(tiny_eps.icode, HOQRVS_NO_END);
        for (int j = 0; j < 12; ++j) EXPECT_NEAR(tiny_eps.eig[j], ref.eig[j], 1e-5f);

        std::vector<float> small = a;
        for (float& v : small) v *= 1e-38f;
        // Its squared sums underflow (nothing is scaled), so only the end
        // of the call is asked for here, not accuracy.
        const Result s = solve(small, 12, 12, 1, kEps, lit);
        EXPECT_EQ(s.icode, HOQRVS_NO_END);

        const Result diag = solve({1e-40f, 0, 0, 2e-40f}, 2, 2, 1, kEps, lit);
        EXPECT_EQ(diag.icode, HOQRVS_NO_END);
        EXPECT_EQ(diag.eig, (std::vector<float>{2e-40f, 1e-40f}));
        EXPECT_EQ(diag.a, (std::vector<float>{0, 1, 1, 0}));
    }
}

// Values that overflow or are not numbers are not tested for, but the call
// still ends: a NaN never counts as large enough to sweep on.
TEST(HoqrvsTermination, NonFiniteEntriesStillEnd) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    for (float bad : {inf, -inf, nan, 3e38f}) {
        testmat::Rng g(9);
        std::vector<float> a = testmat::make(testmat::Family::Random, 8, 8, g);
        a[3 * 8 + 2] = bad;
        a[2 * 8 + 3] = bad;
        const Result r = solve(a, 8, 8, 1);
        EXPECT_EQ(r.icode, 0) << bad;
    }
}

}  // namespace
