// projection.cpp - the polar projection and the cosine and sine it uses.
//
// The pixel a chart line ends on is the truncation of r cos theta and
// r sin theta, so the last bit of a cosine can move a pixel. The C library's
// cos and sin differ in those bits between libraries (and between versions of
// one), so the projection does not call them: cos_sin_deg below evaluates
// both with nothing but IEEE double additions, subtractions, multiplications
// and divisions in a fixed order, which give the same bits under every
// compiler and library that keep to IEEE arithmetic (no fused multiply-add:
// the build has -ffp-contract=off; no x87 excess precision: x86-64 uses SSE2).
// The angles of a chart are evaluated by the compiler, into a table; any other
// at run time, by the same code. Left out on purpose: long double.
#include "plotter.h"

#include <array>
#include <cmath>
#include <numbers>

#include "precision.h"

namespace detail {

namespace {

// ---- double-double arithmetic ------------------------------------------------
// A value hi + lo with |lo| <= ulp(hi) / 2: about 106 significant bits. The
// error-free transformations are the classical ones (Knuth's two-sum,
// Dekker's product with Veltkamp's split); each line is one IEEE operation.
struct DD {
    double hi, lo;
};

constexpr DD two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// |a| >= |b| (or a == 0).
constexpr DD fast_two_sum(double a, double b) {
    const double s = a + b;
    const double e = b - (s - a);
    return {s, e};
}

constexpr DD split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

constexpr DD two_prod(double a, double b) {
    const double p = a * b;
    const DD x = split(a);
    const DD y = split(b);
    const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}

constexpr DD add(DD a, DD b) {  // for operands that do not nearly cancel
    const DD s = two_sum(a.hi, b.hi);
    return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

constexpr DD mul(DD a, DD b) {
    const DD p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr DD mul(DD a, double b) {
    const DD p = two_prod(a.hi, b);
    return fast_two_sum(p.hi, p.lo + a.lo * b);
}

constexpr DD div(DD a, double b) {
    const double q1 = a.hi / b;
    const DD p = two_prod(q1, b);
    const double r = ((a.hi - p.hi) - p.lo) + a.lo;
    return fast_two_sum(q1, r / b);
}

// (-1)^(n/2) / n!, to double-double precision (n! itself outgrows a double
// at n = 23, so the quotient is built one division at a time).
constexpr DD taylor(int n) {
    DD q{1.0, 0.0};
    for (int k = 2; k <= n; ++k) q = div(q, double(k));
    return (n / 2) % 2 == 0 ? q : DD{-q.hi, -q.lo};
}

// The coefficients, computed by the compiler: TAYLOR[n] = taylor(n).
constexpr auto TAYLOR = [] {
    std::array<DD, 24> a{};
    for (int n = 0; n < 24; ++n) a[std::size_t(n)] = taylor(n);
    return a;
}();

// pi / 2 in three parts: PIO2_1 and PIO2_2 hold 33 significant bits each, so
// k * PIO2_1 and k * PIO2_2 are exact for |k| <= 4; PIO2_3 is the rest rounded
// to double. Their sum is pi / 2 to within 1.1E-37.
constexpr double PIO2_1 = 0x1.921fb544p+0;
constexpr double PIO2_2 = 0x1.0b4611a6p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

// sin y and cos y of y = hi + lo radians, |y| <= pi / 4 (plus a rounding), by
// their Taylor series. The terms from y^9 (sine) and y^10 (cosine) on are
// below 2^-21 of the result, so they are summed in plain double; the leading
// ones in double-double. Truncation after y^23 and y^22: below 2^-80.
constexpr DD sin_kernel(DD y, DD z) {
    double t = TAYLOR[23].hi;
    for (int n = 21; n >= 9; n -= 2) t = TAYLOR[std::size_t(n)].hi + z.hi * t;
    DD acc = add(TAYLOR[7], mul(z, t));
    acc = add(TAYLOR[5], mul(z, acc));
    acc = add(TAYLOR[3], mul(z, acc));
    return add(y, mul(y, mul(z, acc)));
}

constexpr DD cos_kernel(DD z) {
    double t = TAYLOR[22].hi;
    for (int n = 20; n >= 10; n -= 2) t = TAYLOR[std::size_t(n)].hi + z.hi * t;
    DD acc = add(TAYLOR[8], mul(z, t));
    acc = add(TAYLOR[6], mul(z, acc));
    acc = add(TAYLOR[4], mul(z, acc));
    acc = add(TAYLOR[2], mul(z, acc));
    return add(DD{1.0, 0.0}, mul(z, acc));
}

struct CosSin {
    double c, s;
};

// cos_sin_deg for a remainder r, |r| < 360: the whole evaluation, which the
// compiler can run as well (the chart's table below).
constexpr CosSin cos_sin_remainder(double r) {
    if (r == 0.0) return {1.0, 0.0};
    if (r == 90.0) return {0.0, 1.0};
    if (r == 180.0) return {-1.0, 0.0};
    if (r == 270.0) return {0.0, -1.0};
    // The radians exactly as the C library was handed them before: one rounded
    // product, so the results agree with a correctly rounded cos and sin of it.
    const double rad = r * (std::numbers::pi / 180.0);
    // The quadrant k and y = rad - k pi / 2 in double-double: rad - k PIO2_1
    // is exact (the two are within a factor 2 of each other), k PIO2_2 exact.
    const double kf = rad * TWO_OVER_PI;
    const int k = static_cast<int>(kf < 0.0 ? kf - 0.5 : kf + 0.5);  // |k| <= 4
    const double t = rad - double(k) * PIO2_1;
    const DD y0 = two_sum(t, -(double(k) * PIO2_2));
    const DD y = fast_two_sum(y0.hi, y0.lo - double(k) * PIO2_3);
    const DD z = mul(y, y);
    const DD sy = sin_kernel(y, z);
    const DD cy = cos_kernel(z);
    // The one rounding of each result: the high word of the normalised pair.
    switch (((k % 4) + 4) % 4) {
        case 0: return {cy.hi, sy.hi};
        case 1: return {-sy.hi, cy.hi};
        case 2: return {-cy.hi, -sy.hi};
        default: return {sy.hi, -cy.hi};
    }
}

// The projection's angle: degrees, -180 at A = 0.
constexpr float theta_of(std::int32_t A) { return dz::f32(double(A) / 1000.0 * 360.0 - 180.0); }

// The angles of a chart, A = 0..1000 (theta -180..180, its own remainder),
// evaluated once by the compiler: a chart projects some 2600 points, and the
// evaluation costs about 300 ns, nine times the C library's.
constexpr std::int32_t CHART_A_LAST = 1000;
constexpr auto CHART_COS_SIN = [] {
    std::array<CosSin, CHART_A_LAST + 1> t{};
    for (std::int32_t A = 0; A <= CHART_A_LAST; ++A) t[std::size_t(A)] = cos_sin_remainder(theta_of(A));
    return t;
}();

}  // namespace

void cos_sin_deg(double deg, double& c, double& s) {
    const double r = std::fmod(deg, 360.0);  // exact (IEEE remainder rules), sign of deg
    if (!(std::fabs(r) < 360.0)) {           // NaN, from an infinite or NaN deg
        c = s = r;
        return;
    }
    const CosSin v = cos_sin_remainder(r);
    c = v.c;
    s = v.s;
}

kit::Point16 project(std::int32_t A, std::int32_t R) {
    const float r = dz::f32((double(R) + 100.0) / 4.0);  // pixels
    CosSin v{};
    if (A >= 0 && A <= CHART_A_LAST) {
        v = CHART_COS_SIN[std::size_t(A)];
    } else {
        cos_sin_deg(theta_of(A), v.c, v.s);
    }
    // Truncation toward zero (not rounding) to 32 bits, then the low 16 bits.
    return {dz::low16(dz::trunc_i32(double(r) * v.c)), dz::low16(dz::trunc_i32(double(r) * v.s))};
}

}  // namespace detail
