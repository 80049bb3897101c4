// test_analysis.cpp - channel means and centring, CR, the loadings and the
// map values: the cases that catch real faults (divisor, symmetry, constant
// channels, truncation, sign flips, the outcomes left open) and the bit
// identity of CR's layout with its literal loop order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "analysis.h"
#include "cr_literal.h"
#include "hoqrvs.h"

namespace {

// The tables of one run, on the heap (the driver's are static).
struct Tables {
    ChannelTable XAT;
    Vec60 AVE, XM, VAR, EIG, WK;
    Matrix60 COV;
    Loadings FL;
    MapValues IFL;
    std::int32_t ICODE = -1;
};

std::uint64_t rng_state = 1;
float next_value() {  // reproducible pseudo-random integers like AT values
    rng_state = rng_state * 6364136223846793005ull + 1442695040888963407ull;
    return float(int((rng_state >> 33) % 400) - 200);
}

void fill(Tables& r, int na, std::uint64_t seed) {
    rng_state = seed;
    for (int i = 1; i <= na; ++i)
        for (int k = 1; k <= KEPT; ++k) r.XAT(k, i) = next_value() + float(k);
}

// centre, CR, VAR, as the driver runs them.
void statistics(Tables& r, int na) {
    centre_channels(r.XAT, r.AVE, na);
    const std::int32_t n = na;
    CR(r.XAT.data(), r.XM.data(), r.COV.data(), n);
    for (int k = 1; k <= KEPT; ++k) r.VAR(k) = r.COV(k, k);
}

TEST(Statistics, DivisorIsTheCountNotCountLessOne) {
    auto r = std::make_unique<Tables>();
    for (int i = 1; i <= 4; ++i) r->XAT(1, i) = float(i);  // 1, 2, 3, 4 on channel 1
    statistics(*r, 4);
    EXPECT_EQ(r->AVE(1), 2.5f);
    EXPECT_EQ(r->XAT(1, 1), -1.5f);
    EXPECT_EQ(r->XAT(1, 4), 1.5f);
    EXPECT_EQ(r->VAR(1), 1.25f);
}

TEST(Statistics, ConstantChannelHasZeroRowColumnAndVariance) {
    auto r = std::make_unique<Tables>();
    fill(*r, 50, 3);
    for (int i = 1; i <= 50; ++i) r->XAT(17, i) = 7.0f;
    statistics(*r, 50);
    EXPECT_EQ(r->AVE(17), 7.0f);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(r->XAT(17, i), 0.0f);
    EXPECT_EQ(r->VAR(17), 0.0f);
    for (int k = 1; k <= KEPT; ++k) {
        EXPECT_EQ(r->COV(17, k), 0.0f) << k;
        EXPECT_EQ(r->COV(k, 17), 0.0f) << k;
    }
    // ... and its map values are 0 in all three components.
    principal_components(r->COV, r->EIG, r->WK, r->VAR, r->FL, r->IFL, r->ICODE);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(r->IFL(17, j), 0) << j;
}

TEST(Statistics, OneBeatGivesZeroMatrix) {
    auto r = std::make_unique<Tables>();
    fill(*r, 1, 5);
    statistics(*r, 1);
    for (float v : r->COV.a) ASSERT_EQ(v, 0.0f);
}

// CR's layout against the literal loops, bit for bit, and the symmetry of
// the result: beat counts from 1 to the full 500, integer data, data with a
// large offset (centring leaves rounding residue), and fractional data.
TEST(Statistics, CovarianceBitIdenticalToLiteralAndSymmetric) {
    auto r = std::make_unique<Tables>();
    Vec60 xm;
    Matrix60 cov;
    for (int na : {1, 2, 3, 17, 250, 500}) {
        for (int kind = 0; kind < 3; ++kind) {
            fill(*r, na, std::uint64_t(na) * 10 + std::uint64_t(kind));
            for (int i = 1; i <= na; ++i)
                for (int k = 1; k <= KEPT; ++k) {
                    if (kind == 1) r->XAT(k, i) += 30000.0f;
                    if (kind == 2) r->XAT(k, i) = r->XAT(k, i) / 7.0f;
                }
            if (kind != 0) centre_channels(r->XAT, r->AVE, na);  // kind 0: CR on raw data
            const std::int32_t n = na;
            CR(r->XAT.data(), r->XM.data(), r->COV.data(), n);
            literal::CR(r->XAT.data(), xm.data(), cov.data(), n);
            ASSERT_EQ(std::memcmp(r->XM.a, xm.a, sizeof xm.a), 0) << "na=" << na << " kind " << kind;
            ASSERT_EQ(std::memcmp(r->COV.a, cov.a, sizeof cov.a), 0) << "na=" << na << " kind " << kind;
            for (int j = 1; j <= KEPT; ++j)
                for (int i = 1; i <= KEPT; ++i) {
                    const float a = r->COV(i, j);
                    const float b = r->COV(j, i);
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i << "," << j;
                }
        }
    }
}

// ---- map values --------------------------------------------------------------

TEST(MapValues, TruncationTowardZero) {
    struct Case {
        float fl;
        std::int16_t want;
    };
    const Case cases[] = {
        {std::nextafter(0.3f, 0.0f), 29},  {std::nextafter(-0.3f, 0.0f), -29}, {0.0099f, 0},
        {-0.0099f, 0},                     {0.0f, 0},                          {std::nextafter(-1.0f, 0.0f), -99},
        {1.0f, 100},                       {-1.0f, -100},                      {0.5f, 50},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::map_value(c.fl), c.want) << c.fl;
}

// A run on random data; then the eigen solution is changed by hand and the
// loadings formed again from it.
struct Solved {
    std::unique_ptr<Tables> r = std::make_unique<Tables>();
    Solved() {
        fill(*r, 200, 42);
        statistics(*r, 200);
        principal_components(r->COV, r->EIG, r->WK, r->VAR, r->FL, r->IFL, r->ICODE);
    }
};

TEST(MapValues, LoadingsAreCorrelationsWithinRange) {
    Solved s;
    EXPECT_EQ(s.r->ICODE, HOQRVS_OK) << "the solver's result code is handed out";
    ASSERT_GT(s.r->EIG(1), s.r->EIG(2));
    ASSERT_GT(s.r->EIG(2), s.r->EIG(3));
    int nonzero = 0;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= KEPT; ++i) {
            EXPECT_LE(std::fabs(s.r->FL(i, j)), 1.0f + 1e-5f);
            EXPECT_EQ(s.r->IFL(i, j), detail::map_value(s.r->FL(i, j)));
            nonzero += s.r->IFL(i, j) != 0;
        }
    EXPECT_GT(nonzero, 60);
}

TEST(MapValues, SignFlipOfOneEigenvectorFlipsOnlyItsColumn) {
    Solved s;
    Tables& r = *s.r;
    for (int flip = 1; flip <= 3; ++flip) {
        Matrix60 cov = r.COV;
        for (int i = 1; i <= KEPT; ++i) cov(i, flip) = -cov(i, flip);
        Loadings fl;
        MapValues ifl;
        detail::loadings(cov, r.EIG, r.VAR, fl, ifl);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= KEPT; ++i)
                ASSERT_EQ(ifl(i, j), j == flip ? -r.IFL(i, j) : r.IFL(i, j)) << i << "," << j;
    }
}

// The outcomes the formula leaves open: a negative eigenvalue (data of fewer
// than three directions) gives that component loadings of 0; a NaN anywhere
// gives a map value of 0, never an undefined conversion.
TEST(MapValues, NegativeEigenvalueAndNonFiniteInputsGiveZero) {
    Solved s;
    Tables& r = *s.r;
    Vec60 eig = r.EIG;
    eig(3) = -1e-6f;
    Loadings fl;
    MapValues ifl;
    detail::loadings(r.COV, eig, r.VAR, fl, ifl);
    for (int i = 1; i <= KEPT; ++i) {
        EXPECT_EQ(fl(i, 3), 0.0f);
        EXPECT_EQ(ifl(i, 3), 0);
        EXPECT_EQ(ifl(i, 1), r.IFL(i, 1));
    }
    Matrix60 cov = r.COV;
    cov(5, 2) = std::numeric_limits<float>::quiet_NaN();
    Vec60 var = r.VAR;
    var(9) = std::numeric_limits<float>::quiet_NaN();
    var(10) = std::numeric_limits<float>::denorm_min();  // huge quotient: still in 16 bits, defined
    detail::loadings(cov, r.EIG, var, fl, ifl);
    EXPECT_EQ(ifl(5, 2), 0);
    EXPECT_EQ(fl(5, 2), 0.0f);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(ifl(9, j), 0) << j;
}

// Three beats span at most two directions after centring: the third
// eigenvalue is 0 up to rounding and may come out negative. Whatever it is,
// every map value stays between -100 and 100.
TEST(MapValues, FewBeatsStayInRange) {
    for (int na : {2, 3}) {
        auto r = std::make_unique<Tables>();
        fill(*r, na, std::uint64_t(na) + 100);
        statistics(*r, na);
        principal_components(r->COV, r->EIG, r->WK, r->VAR, r->FL, r->IFL, r->ICODE);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= KEPT; ++i) {
                EXPECT_GE(r->IFL(i, j), -100) << na;
                EXPECT_LE(r->IFL(i, j), 100) << na;
            }
    }
}

}  // namespace
