// test_projection.cpp - our own cosine and sine against the C library's.
//
// The projection used to call std::cos and std::sin. It now evaluates them
// itself (emapsub2/projection.cpp; the chart's angles A = 0..1000 from a table
// the compiler evaluated), so that a chart drawn on any platform has the same
// pixels. Two things are shown here:
//  - on the C library the charts were drawn with (glibc; DZ_REFERENCE_LIBM=1),
//    the new projection gives the pixels of the old formula, kept below as
//    the reference, on every point a chart can ask for and on a wide superset;
//  - on every platform, the bits of the whole walk hash to the same value
//    (pinned below), so the Windows build projects what Linux does.
//
// The points a chart asks for: PKABS, PKABSD and PLTXY take integers only.
// A: the letters 0..900 by 100, the circles 0..1000 by 20 and by 10, the grid
// nodes 0..900 by 100, and the contour points of INTPL, a node's angle plus
// the truncated interpolation 0..100, so every integer of 0..1000. R: the
// rings and the contour points 0..500 likewise, the letters 550. So the chart
// domain is the integers A = 0..1000 times R = 0..550; the walks below cover
// R = -100..1000 and, for the cosine and sine alone (on which a pixel depends
// only through r times them), A = -200000..200000, theta up to 72000 degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "plotter.h"
#include "precision.h"

#ifndef DZ_REFERENCE_LIBM
#error "DZ_REFERENCE_LIBM must be defined by the build (1: the C library is the reference one)"
#endif

namespace {

// The formula the projection used until it had its own cosine and sine.
void reference_cos_sin_deg(double deg, double& c, double& s) {
    const double r = std::fmod(deg, 360.0);
    if (r == 0.0) { c = 1.0; s = 0.0; return; }
    if (r == 90.0) { c = 0.0; s = 1.0; return; }
    if (r == 180.0) { c = -1.0; s = 0.0; return; }
    if (r == 270.0) { c = 0.0; s = -1.0; return; }
    const double rad = r * (std::numbers::pi / 180.0);
    c = std::cos(rad);
    s = std::sin(rad);
}

kit::Point16 reference_project(std::int32_t A, std::int32_t R) {
    const float theta = dz::f32(double(A) / 1000.0 * 360.0 - 180.0);
    const float r = dz::f32((double(R) + 100.0) / 4.0);
    double c = 0.0;
    double s = 0.0;
    reference_cos_sin_deg(theta, c, s);
    return {dz::low16(dz::trunc_i32(double(r) * c)), dz::low16(dz::trunc_i32(double(r) * s))};
}

float theta_of(std::int32_t A) { return dz::f32(double(A) / 1000.0 * 360.0 - 180.0); }

std::uint64_t bits(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// FNV-1a over 64-bit words.
struct Digest {
    std::uint64_t h = 14695981039346656037ull;
    void add(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
};

constexpr std::int32_t CHART_A_LAST = 1000, WALK_R_FIRST = -100, WALK_R_LAST = 1000;
constexpr std::int32_t WIDE_A = 200000;

constexpr const char* NOT_REFERENCE = "this build's C library is not the one the charts were drawn with";

}  // namespace

// Every point of the chart domain and more: the same pixel as the old
// formula, and the same bits of cosine and sine at every angle.
TEST(ProjectionReference, ChartDomainGivesTheOldPixels) {
    if (!DZ_REFERENCE_LIBM) GTEST_SKIP() << NOT_REFERENCE;
    long points = 0, pixel_diffs = 0, bit_diffs = 0;
    for (std::int32_t A = 0; A <= CHART_A_LAST; ++A) {
        double c = 0, s = 0, rc = 0, rs = 0;
        detail::cos_sin_deg(theta_of(A), c, s);
        reference_cos_sin_deg(theta_of(A), rc, rs);
        if (bits(c) != bits(rc) || bits(s) != bits(rs)) {
            ++bit_diffs;
            ADD_FAILURE() << "A=" << A << " cos " << c << " vs " << rc << ", sin " << s << " vs " << rs;
        }
        for (std::int32_t R = WALK_R_FIRST; R <= WALK_R_LAST; ++R, ++points) {
            const kit::Point16 p = detail::project(A, R), q = reference_project(A, R);
            if (p.x != q.x || p.y != q.y) {
                if (++pixel_diffs <= 10) ADD_FAILURE() << "A=" << A << " R=" << R;
            }
        }
    }
    EXPECT_EQ(pixel_diffs, 0);
    EXPECT_EQ(bit_diffs, 0);
    RecordProperty("points", int(points));
}

// A = -200000..200000: at most angles the same bits as the C library's. Where
// they differ (1664 of the 800002 values with glibc 2.36; ours was the
// correctly rounded one each time, checked once with 200-bit arithmetic), by
// one unit in the last place only, and the pixels are compared at every R of
// the walk: none moves.
TEST(ProjectionReference, WideAngleWalkGivesTheOldPixels) {
    if (!DZ_REFERENCE_LIBM) GTEST_SKIP() << NOT_REFERENCE;
    long angles = 0, bit_diffs = 0, pixel_diffs = 0;
    const auto one_ulp_apart = [](double a, double b) {
        return a == b || std::nextafter(a, HUGE_VAL) == b || std::nextafter(a, -HUGE_VAL) == b;
    };
    for (std::int32_t A = -WIDE_A; A <= WIDE_A; ++A, ++angles) {
        const float theta = theta_of(A);
        double c = 0, s = 0, rc = 0, rs = 0;
        detail::cos_sin_deg(theta, c, s);
        reference_cos_sin_deg(theta, rc, rs);
        if (bits(c) == bits(rc) && bits(s) == bits(rs)) continue;
        ++bit_diffs;
        EXPECT_TRUE(one_ulp_apart(c, rc) && one_ulp_apart(s, rs)) << "A=" << A;
        for (std::int32_t R = WALK_R_FIRST; R <= WALK_R_LAST; ++R) {
            const kit::Point16 p = detail::project(A, R), q = reference_project(A, R);
            if (p.x != q.x || p.y != q.y) {
                if (++pixel_diffs <= 10) ADD_FAILURE() << "A=" << A << " R=" << R;
            }
        }
    }
    EXPECT_EQ(pixel_diffs, 0);
    EXPECT_LT(bit_diffs, angles / 100) << "far more differences than a 1-ulp disagreement explains";
    RecordProperty("angles", int(angles));
    RecordProperty("angles_with_other_bits", int(bit_diffs));
}

// The same walks hashed: these values were computed on Linux (glibc, x86-64);
// a platform that gives other bits or pixels fails here.
TEST(ProjectionPortable, WalksHashToTheLinuxValues) {
    Digest trig, pixels;
    for (std::int32_t A = -WIDE_A; A <= WIDE_A; ++A) {
        double c = 0, s = 0;
        detail::cos_sin_deg(theta_of(A), c, s);
        trig.add(bits(c));
        trig.add(bits(s));
    }
    for (std::int32_t A = 0; A <= CHART_A_LAST; ++A) {
        for (std::int32_t R = WALK_R_FIRST; R <= WALK_R_LAST; ++R) {
            const kit::Point16 p = detail::project(A, R);
            pixels.add(std::uint64_t(std::uint16_t(p.x)) << 16 | std::uint16_t(p.y));
        }
    }
    EXPECT_EQ(trig.h, 0x2be4462dfdd95d02ull) << std::hex << trig.h;
    EXPECT_EQ(pixels.h, 0xeb9d505034912ae6ull) << std::hex << pixels.h;
}

// project() takes the chart's angles from a table the compiler evaluated:
// the same pixels as the run-time evaluation of cos_sin_deg.
TEST(ProjectionPortable, ChartTableIsTheRunTimeEvaluation) {
    for (std::int32_t A = 0; A <= CHART_A_LAST; ++A) {
        double c = 0, s = 0;
        detail::cos_sin_deg(theta_of(A), c, s);
        for (std::int32_t R = WALK_R_FIRST; R <= WALK_R_LAST; ++R) {
            const double r = dz::f32((double(R) + 100.0) / 4.0);
            const kit::Point16 p = detail::project(A, R);
            ASSERT_EQ(p.x, dz::low16(dz::trunc_i32(r * c))) << "A=" << A << " R=" << R;
            ASSERT_EQ(p.y, dz::low16(dz::trunc_i32(r * s))) << "A=" << A << " R=" << R;
        }
    }
}

// The special angles and the non-finite ones.
TEST(ProjectionPortable, AxesAreExactAndNonFiniteGivesNaN) {
    struct Case {
        double deg, c, s;
    };
    for (const Case& k : {Case{0, 1, 0}, Case{90, 0, 1}, Case{180, -1, 0}, Case{270, 0, -1}, Case{-360, 1, 0},
                          Case{720, 1, 0}, Case{450, 0, 1}}) {
        double c = 7, s = 7;
        detail::cos_sin_deg(k.deg, c, s);
        EXPECT_EQ(c, k.c) << k.deg;
        EXPECT_EQ(s, k.s) << k.deg;
    }
    for (double deg : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        double c = 0, s = 0;
        detail::cos_sin_deg(deg, c, s);
        EXPECT_TRUE(std::isnan(c) && std::isnan(s)) << deg;
    }
    // -90 takes the general path: a cosine of a few 1E-17, a sine of -1.
    double c = 0, s = 0;
    detail::cos_sin_deg(-90.0, c, s);
    EXPECT_LT(std::fabs(c), 1e-16);
    EXPECT_EQ(s, -1.0);
}
