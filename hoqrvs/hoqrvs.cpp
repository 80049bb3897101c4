// hoqrvs.cpp - the symmetric eigen solver HOQRVS.
//
// Householder reduction to tridiagonal form, accumulation of the reflections,
// QR sweeps with the Wilkinson shift, selection sort largest first: all in
// place, in single precision, with every rounding where the precision model
// puts it (precision.h). What it leaves out on purpose: scaling of the matrix,
// a choice between QL and QR per block, balancing, sign conventions for the
// eigenvectors and blocked (BLAS-3 style) reduction. Each of those would change
// the rounding, and the results of this routine are fixed to the bit.
//
// Speed comes only from the layout of loops whose order does not touch a
// running sum: the product p = A.u walks the upper triangle column by column,
// the rank-2 and accumulation updates and the rotations run down contiguous
// columns where the vector units take several rows at once, and consecutive
// rotations of one sweep are applied to each row in a single pass. Every
// running sum still adds its terms one by one in the written order. The
// literal version kept with the tests (tests/hoqrvs/hoqrvs_literal.cpp) is the
// yardstick: both must agree bit for bit.
//
// ---------------------------------------------------------------------------
// HOQRVS(A, NDIM, N, EIG, WK, EPS, ICODE)       every argument by reference
//
//   A     in/out  float, NDIM x N, column-major (A(i,j) at (j-1)*NDIM+(i-1)).
//                 In: the symmetric matrix; only the upper triangle with the
//                 diagonal (i <= j) is read. Out, eigenvector mode: column j
//                 is the eigenvector of EIG(j), unit length up to rounding,
//                 sign as the steps produce it. Out, value-only mode: upper
//                 triangle and diagonal hold reduction data, the strict lower
//                 triangle is untouched. Rows N+1..NDIM are never touched.
//   NDIM  in      leading dimension of A.
//   N     in      order of the matrix (may be the same variable as NDIM).
//   EIG   out     N eigenvalues, largest first (signed order: -1 before -5).
//   WK    out     work vector of N; its contents on return are of no use.
//   EPS   in      relative tolerance, must be positive (the driver: 1.0E-7).
//   ICODE in/out  in: 0 = eigenvalues only, any other value = eigenvectors too.
//                 out: the result code:
//                   0      HOQRVS_OK             normal end.
//                   20000  HOQRVS_NO_END         the sweeps as written would
//                          never end, and this routine ended them itself:
//                          - a block stalled: eigenvalues equal to within
//                            rounding leave its off-diagonal at the spacing of
//                            floats near them, above tol; after
//                            HOQRVS_STALL_SWEEPS sweeps without a split its
//                            last off-diagonal element is taken as zero;
//                          - tol = tnorm*EPS/N underflowed to 0, which not
//                            even an exact zero could meet; tol is raised to
//                            the smallest positive float.
//                          The results are complete and sorted, accurate to
//                          what single precision resolves.
//                   30000  HOQRVS_BAD_ARGUMENTS  EPS <= 0 or NaN, N < 2 or
//                          N > NDIM; A, EIG and WK are left as they were.
//
// Storage, drawn for N = 5 (u, h of reduction step k; d diagonal, e the
// off-diagonal of the tridiagonal matrix T):
//
//   during reduction step k = 2        after the reduction (value-only mode)
//   A:  h1 u2 u3 u4 u5                 A:  h1 u2 u3 u4 u5      (row k: u of
//       .  h2 u3 u4 u5                     .  h2 u3 u4 u5       step k right
//       .  .  a  a  a   <- trailing        .  .  h3 u4 u5       of h_k)
//       .  .  .  a  a      block,          .  .  .  a  a
//       .  .  .  .  a      updated         .  .  .  .  a
//   EIG: d1 d2 u3 u4 u5                EIG: d1 d2 d3 d4 d5
//   WK:  e1 e2 p3 p4 p5 (then q3..q5)  WK:  e1 e2 e3 e4 0
//   ('.' the strict lower triangle: never read by the reduction)
//
//   eigenvector mode, after the accumulation: the leading 5 x 5 block of A is
//   Q = P1 P2 P3 (first row and column the first unit vector); each sweep
//   rotates two whole columns of it at a time; the sort swaps whole columns.
//
//   during the iteration a negligible e(i) is replaced by the previous mark
//   of the split chain (0 for the first), e.g. marks at 1 and 3:
//   WK:  0  e2  1  e4  0    ls = 3: the active block is 4..5, then 2..3.
//
// No storage is allocated: only the arguments and a fixed set of scalars (the
// batch of up to kBatch rotations below is such a set).
// ---------------------------------------------------------------------------
#include "hoqrvs.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "precision.h"

namespace {

using dz::f32;

// The hot phases are compiled for the x86-64 baseline and for AVX2 (DZ_CLONES,
// precision.h); both give the same bits.

// Four lanes at a time through the compiler's vector types: float lanes
// widened to double, the expression evaluated in double, narrowed to float
// once, exactly as the scalar code does it lane by lane. In the baseline
// clone a 4-lane double vector is two SSE2 registers, in the AVX2 clone one.
#if defined(__GNUC__)  // GCC and clang alike
// The 32-byte type only ever lives inside always-inlined helpers of this
// file, so the note that its calling convention differs between clones does
// not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
typedef float f4 __attribute__((vector_size(16)));
typedef double d4 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline f4 load4(const float* p) {
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store4(float* p, f4 v) { std::memcpy(p, &v, sizeof v); }
// Written lane by lane: GCC 12 lowers __builtin_convertvector for this pair
// through the stack, but turns the lane form into one conversion instruction.
[[gnu::always_inline]] inline d4 widen(f4 v) { return d4{double(v[0]), double(v[1]), double(v[2]), double(v[3])}; }
[[gnu::always_inline]] inline f4 narrow(d4 v) { return __builtin_convertvector(v, f4); }
// A double rounded to float and held as a double again (the value of a
// float variable, kept in a double register).
[[gnu::always_inline]] inline d4 round4(d4 v) { return widen(narrow(v)); }

// The running sums s(q) = A(r, c(q)).u(r) + s(q) over the rows r = r0..r1 in
// increasing r, for four columns c(0..3) at a time: four sums in the lanes of
// one vector, each lane adding its own terms in row order. Four rows of the
// four columns are loaded and transposed so each row is one vector.
template <int G>
[[gnu::always_inline]] inline void dot_chains(float* const* cc, const float* u, int r0, int r1, float* s) {
    static_assert(G % 4 == 0, "dot_chains takes columns four at a time");
    constexpr int V = G / 4;
    d4 acc[V];
    for (int v = 0; v < V; ++v) acc[v] = d4{double(s[4 * v]), double(s[4 * v + 1]), double(s[4 * v + 2]), double(s[4 * v + 3])};
    int r = r0;
    for (; r + 3 <= r1; r += 4) {
        const double u0 = double(u[r]), u1 = double(u[r + 1]), u2 = double(u[r + 2]), u3 = double(u[r + 3]);
        for (int v = 0; v < V; ++v) {
            const f4 a = load4(cc[4 * v] + r), b = load4(cc[4 * v + 1] + r);
            const f4 c = load4(cc[4 * v + 2] + r), d = load4(cc[4 * v + 3] + r);
            const f4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
            const f4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
            acc[v] = round4(widen(__builtin_shufflevector(t0, t2, 0, 1, 4, 5)) * u0 + acc[v]);
            acc[v] = round4(widen(__builtin_shufflevector(t0, t2, 2, 3, 6, 7)) * u1 + acc[v]);
            acc[v] = round4(widen(__builtin_shufflevector(t1, t3, 0, 1, 4, 5)) * u2 + acc[v]);
            acc[v] = round4(widen(__builtin_shufflevector(t1, t3, 2, 3, 6, 7)) * u3 + acc[v]);
        }
    }
    for (; r <= r1; ++r) {
        const double ur = double(u[r]);
        for (int v = 0; v < V; ++v) {
            const f4 row = {cc[4 * v][r], cc[4 * v + 1][r], cc[4 * v + 2][r], cc[4 * v + 3][r]};
            acc[v] = round4(widen(row) * ur + acc[v]);
        }
    }
    for (int v = 0; v < V; ++v)
        for (int q = 0; q < 4; ++q) s[4 * v + q] = f32(acc[v][q]);
}

// Columns taken together in the product and the accumulation: that many
// independent running sums are in flight at once, one per column, each
// still adding its own terms in order.
constexpr int kGroup = 16;

// Consecutive rotations of one sweep applied to each row in one pass.
constexpr int kBatch = 6;

// The G running sums s(q) = A(r, c(q)).u(r) + s(q) over the rows r = r0..r1
// in increasing r: a full group through dot_chains, a short last group one
// row at a time. Both add the same terms in the same order.
[[gnu::always_inline]] inline void column_sums(float* const* cc, const float* u, int G, int r0, int r1, float* s) {
    if (G == kGroup) {
        dot_chains<kGroup>(cc, u, r0, r1, s);
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        const double ur = double(u[r]);
        for (int q = 0; q < G; ++q) s[q] = f32(double(cc[q][r]) * ur + double(s[q]));
    }
}

// 1-based column view: col(A, ld, c)[r] is A(r, c).
inline float* col(float* A, std::ptrdiff_t ld, int c) { return A + (c - 1) * ld - 1; }

// x(r) = c(q)(r).w(q) + x(r) for q = 0..G-1 in turn, for each row r = r0..r1:
// every x(r) is its own running sum, so the rows go four lanes at a time.
[[gnu::always_inline]] inline void add_columns(float* x, float* const* cc, const double* w, int G, int r0, int r1) {
    int r = r0;
    for (; r + 3 <= r1; r += 4) {
        d4 acc = widen(load4(x + r));
        for (int q = 0; q < G; ++q) acc = round4(widen(load4(cc[q] + r)) * w[q] + acc);
        store4(x + r, narrow(acc));
    }
    for (; r <= r1; ++r) {
        float xr = x[r];
        for (int q = 0; q < G; ++q) xr = f32(double(cc[q][r]) * w[q] + double(xr));
        x[r] = xr;
    }
}

// ---- reduction --------------------------------------------------------------

// The product p = A.u of reduction step k for the G columns c0..c0+G-1 of
// the trailing block k+1..n. On entry WK(r) for r < c0 holds the partial sum
// of p(r) over the terms i < c0; on return the terms of these G columns have
// been added to it, and WK(c) of the G columns holds their partial sums over
// i = k+1..c0+G-1.
//
// p(j) sums A(min(i,j), max(i,j)).u(i) over i = k+1..n in increasing i.
// Column c of the upper triangle, rows r = k+1..c, holds the terms i = r of
// p(c) and the term i = c of every p(r), r < c. Walking the columns in
// increasing c therefore delivers every p's terms in the written order.
inline void product_group(float* A, std::ptrdiff_t ld, int k, int c0, int G, const float* u, float* p) {
    float* cc[kGroup];
    double uc[kGroup];
    float s[kGroup];
    for (int q = 0; q < G; ++q) {
        cc[q] = col(A, ld, c0 + q);
        uc[q] = double(u[c0 + q]);
        s[q] = 0.0f;
    }
    // The G running sums of p(c0..c0+G-1) down the rows above the group.
    column_sums(cc, u, G, k + 1, c0 - 1, s);
    // The group's terms i = c0..c0+G-1 added to p(r) for the rows above it.
    add_columns(p, cc, uc, G, k + 1, c0 - 1);
    // The triangle inside the group: row c0+a ends its own sum at the
    // diagonal, then takes the terms of the columns to its right.
    for (int a = 0; a < G; ++a) {
        const int r = c0 + a;
        const double ur = double(u[r]);
        float pr = f32(double(cc[a][r]) * ur + double(s[a]));
        for (int q = a + 1; q < G; ++q) {
            s[q] = f32(double(cc[q][r]) * ur + double(s[q]));
            pr = f32(double(cc[q][r]) * uc[q] + double(pr));
        }
        p[r] = pr;
    }
}

// The rank-2 update of column i in reduction step k, f = u(i):
// A(j,i) = (f.q(j) + q(i).u(j)) + A(j,i), j = k+1..i.
[[gnu::always_inline]] inline void rank2_column(float* c, const float* q, const float* u, int j0, int j1, double f,
                                                double qi) {
    int j = j0;
    for (; j + 3 <= j1; j += 4)
        store4(c + j, narrow((widen(load4(q + j)) * f + widen(load4(u + j)) * qi) + widen(load4(c + j))));
    for (; j <= j1; ++j) c[j] = f32((f * double(q[j]) + qi * double(u[j])) + double(c[j]));
}

DZ_CLONES void reduce(float* A, std::ptrdiff_t ld, int n, float* EIG, float* WK) {
    float* const d = EIG - 1;  // d(i), and u(i) during a step
    float* const e = WK - 1;   // e(i), and p(i) then q(i) during a step
    for (int k = 1; k <= n - 2; ++k) {
        d[k] = col(A, ld, k)[k];
        float sigma = 0.0f;
        for (int i = k + 1; i <= n; ++i) {
            d[i] = col(A, ld, i)[k];
            sigma = f32(double(d[i]) * double(d[i]) + double(sigma));
        }
        float s = f32(std::sqrt(double(sigma)));
        if (d[k + 1] < 0.0f) s = -s;  // a zero u(k+1) of either sign keeps the positive root
        e[k] = -s;
        d[k + 1] = f32(double(s) + double(d[k + 1]));
        col(A, ld, k + 1)[k] = d[k + 1];
        const float h = f32(double(s) * double(d[k + 1]));
        if (!(h <= 0.0f)) {
            const float* u = d;
            float* p = e;
            for (int c0 = k + 1; c0 <= n; c0 += kGroup) {
                const int G = n - c0 + 1 < kGroup ? n - c0 + 1 : kGroup;
                product_group(A, ld, k, c0, G, u, p);
            }
            float t = 0.0f;
            for (int j = k + 1; j <= n; ++j) {
                p[j] = f32(double(p[j]) / double(h));
                t = f32(double(u[j]) * double(p[j]) + double(t));
            }
            const float g = f32((double(t) * 0.5) / double(h));
            // q(i) depends only on p(i), so all of q is formed before the
            // update; the update of column i then reads q(k+1..i) as written.
            for (int i = k + 1; i <= n; ++i) p[i] = f32(double(g) * double(u[i]) - double(p[i]));
            for (int i = k + 1; i <= n; ++i) rank2_column(col(A, ld, i), p, u, k + 1, i, double(u[i]), double(p[i]));
        }
        col(A, ld, k)[k] = h;
    }
    d[n - 1] = col(A, ld, n - 1)[n - 1];
    e[n - 1] = col(A, ld, n)[n - 1];
    d[n] = col(A, ld, n)[n];
    e[n] = 0.0f;
}

// ---- accumulation -----------------------------------------------------------

// Columns c0..c0+G-1 of step k: sigma = sum over j of A(j,i).u(j) in
// increasing j, sigma = sigma / h', then A(j,i) = sigma.u(j) + A(j,i).
inline void accumulate_group(float* A, std::ptrdiff_t ld, int k, int n, int c0, int G, const float* u, double hp) {
    float* cc[kGroup];
    float s[kGroup];
    for (int q = 0; q < G; ++q) {
        cc[q] = col(A, ld, c0 + q);
        s[q] = 0.0f;
    }
    column_sums(cc, u, G, k + 1, n, s);
    for (int q = 0; q < G; ++q) {
        const double sg = double(f32(double(s[q]) / hp));
        float* c = cc[q];
        int j = k + 1;
        for (; j + 3 <= n; j += 4) store4(c + j, narrow(widen(load4(u + j)) * sg + widen(load4(c + j))));
        for (; j <= n; ++j) c[j] = f32(sg * double(u[j]) + double(c[j]));
    }
}

DZ_CLONES void accumulate(float* A, std::ptrdiff_t ld, int n) {
    col(A, ld, n - 1)[n - 1] = 1.0f;
    col(A, ld, n)[n] = 1.0f;
    col(A, ld, n)[n - 1] = 0.0f;
    col(A, ld, n - 1)[n] = 0.0f;
    for (int k = n - 2; k >= 1; --k) {
        float* const ck = col(A, ld, k);
        const float hp = -ck[k];
        ck[k] = 1.0f;
        if (!(hp >= 0.0f)) {
            // u of step k lies in row k, right of the diagonal. Column k below
            // the diagonal is free until this step zeroes it, so u is copied
            // there to be read down a contiguous column.
            for (int j = k + 1; j <= n; ++j) ck[j] = col(A, ld, j)[k];
            const float* u = ck;
            for (int c0 = k + 1; c0 <= n; c0 += kGroup) {
                const int G = n - c0 + 1 < kGroup ? n - c0 + 1 : kGroup;
                accumulate_group(A, ld, k, n, c0, G, u, double(hp));
            }
        }
        for (int j = k + 1; j <= n; ++j) {
            col(A, ld, j)[k] = 0.0f;
            ck[j] = 0.0f;
        }
    }
}

// ---- iteration --------------------------------------------------------------

// Rotations i0, i0+1, ..., i0+G-1 of a sweep applied to every row j = 1..n of
// the columns i0..i0+G: for each row the G rotations in order, exactly as G
// separate passes would do them (each value rounded to float where a pass
// would store it), but reading and writing each column once.
template <int G>
inline void rotate_batch(float* A, std::ptrdiff_t ld, int n, int i0, const float* cs, const float* sn) {
    float* cc[G + 1];
    double c[G], s[G];
    for (int g = 0; g <= G; ++g) cc[g] = col(A, ld, i0 + g);
    for (int g = 0; g < G; ++g) {
        c[g] = double(cs[g]);
        s[g] = double(sn[g]);
    }
    int j = 1;
    for (; j + 3 <= n; j += 4) {
        d4 x = widen(load4(cc[0] + j));
        for (int g = 0; g < G; ++g) {
            const d4 y = widen(load4(cc[g + 1] + j));
            store4(cc[g] + j, narrow(x * c[g] + y * s[g]));
            x = round4(y * c[g] - x * s[g]);
        }
        store4(cc[G] + j, narrow(x));
    }
    for (; j <= n; ++j) {
        double x = double(cc[0][j]);
        for (int g = 0; g < G; ++g) {
            const double y = double(cc[g + 1][j]);
            cc[g][j] = f32(x * c[g] + y * s[g]);
            x = double(f32(y * c[g] - x * s[g]));
        }
        cc[G][j] = f32(x);
    }
}

inline void rotate_pending(float* A, std::ptrdiff_t ld, int n, int i0, int count, const float* cs,
                           const float* sn) {
    static_assert(kBatch == 6, "rotate_pending dispatches batches of 1 to 6");
    switch (count) {
        case 6: rotate_batch<6>(A, ld, n, i0, cs, sn); break;
        case 5: rotate_batch<5>(A, ld, n, i0, cs, sn); break;
        case 4: rotate_batch<4>(A, ld, n, i0, cs, sn); break;
        case 3: rotate_batch<3>(A, ld, n, i0, cs, sn); break;
        case 2: rotate_batch<2>(A, ld, n, i0, cs, sn); break;
        case 1: rotate_batch<1>(A, ld, n, i0, cs, sn); break;
        default: break;
    }
}

// The iteration: the split chain, the sweeps and their rotations. Returns
// true when every split came from the tolerance, false when a stalled block
// was split by force (HOQRVS_STALL_SWEEPS).
DZ_CLONES bool iterate(float* A, std::ptrdiff_t ld, int n, float* EIG, float* WK, float tol, bool vectors) {
    float* const d = EIG - 1;
    float* const e = WK - 1;
    bool by_tolerance = true;
    int run = 0;  // sweeps of the current block since its last split
    int ls = 0, l = 1, m = n;
    bool scan = true;
    for (;;) {
        // S1: mark every negligible e(i) of the block l..m as a chain link.
        if (scan) {
            for (int i = l; i <= m - 1; ++i) {
                if (!(std::fabs(e[i]) >= tol)) {
                    e[i] = static_cast<float>(ls);
                    ls = i;
                    run = 0;
                }
            }
        }
        // S2: the block below the last mark; finished blocks pass upward.
        for (;;) {
            l = ls + 1;
            if (l < m) break;
            if (ls == 0) return by_tolerance;
            const int prev = dz::trunc_i32(e[ls]);
            m = l - 1;
            ls = prev;
            run = 0;
        }
        if (run == HOQRVS_STALL_SWEEPS) {
            // Stalled: e(m-1) sits at the spacing of floats near d(m) and
            // cannot fall below tol. It counts as zero; S2 takes it from here.
            e[m - 1] = static_cast<float>(ls);
            ls = m - 1;
            run = 0;
            by_tolerance = false;
            scan = false;
            continue;
        }
        ++run;
        scan = true;
        // S3: one sweep on l..m with the Wilkinson shift w.
        float g = f32((double(d[m - 1]) + double(d[m])) * 0.5);
        const float f = f32(double(d[m]) - double(g));
        float rp = f32(std::sqrt(double(f) * double(f) + double(e[m - 1]) * double(e[m - 1])));
        if (f < 0.0f) rp = -rp;  // a zero f keeps the positive root: the larger eigenvalue
        const float w = f32(double(rp) + double(g));
        float p = f32(double(d[l]) - double(w));
        d[l] = p;
        float q = e[l];
        float r = f32(std::sqrt(double(p) * double(p) + double(q) * double(q)));
        float cs = 0.0f, sn = 0.0f;
        float bcs[kBatch], bsn[kBatch];  // rotations waiting to be applied to A
        int pending = 0;
        for (int i = l; i <= m - 1; ++i) {
            cs = f32(double(d[i]) / double(r));
            sn = f32(double(e[i]) / double(r));
            g = f32(double(d[i + 1]) - double(w));
            d[i] = f32(((double(q) * double(cs) + double(g) * double(sn)) * double(sn) + double(p)) + double(w));
            d[i + 1] = f32(double(cs) * double(g) - double(sn) * double(q));
            if (vectors) {
                // The values never read A, so the rotations of the vectors
                // may wait and be applied a batch at a time.
                bcs[pending] = cs;
                bsn[pending] = sn;
                if (++pending == kBatch) {
                    rotate_pending(A, ld, n, i - kBatch + 1, pending, bcs, bsn);
                    pending = 0;
                }
            }
            if (i + 1 < m) {
                r = f32(std::sqrt(double(d[i + 1]) * double(d[i + 1]) + double(e[i + 1]) * double(e[i + 1])));
                e[i] = f32(double(sn) * double(r));
                p = f32(double(cs) * double(d[i + 1]));
                q = f32(double(cs) * double(e[i + 1]));
            }
        }
        if (pending > 0) rotate_pending(A, ld, n, m - pending, pending, bcs, bsn);
        e[m - 1] = f32(double(sn) * double(d[m]));
        d[m] = f32(double(cs) * double(d[m]) + double(w));
    }
}

// The selection sort, largest first; the lowest position wins a tie.
void sort_descending(float* A, std::ptrdiff_t ld, int n, float* EIG, bool vectors) {
    float* const d = EIG - 1;
    for (int i = 1; i <= n - 1; ++i) {
        int k = i;
        float b = d[i];
        for (int j = i + 1; j <= n; ++j) {
            if (!(d[j] <= b)) {
                b = d[j];
                k = j;
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = b;
            if (vectors) {
                float* ci = col(A, ld, i);
                float* ck = col(A, ld, k);
                for (int j = 1; j <= n; ++j) {
                    const float x = ci[j];
                    ci[j] = ck[j];
                    ck[j] = x;
                }
            }
        }
    }
}

}  // namespace

void HOQRVS(float* A, const std::int32_t& NDIM, const std::int32_t& N, float* EIG, float* WK,
            const float& EPS, std::int32_t& ICODE) {
    // A NaN tolerance is not positive either; the test is written so it fails.
    if (!(EPS > 0.0f) || N < 2 || N > NDIM) {
        ICODE = HOQRVS_BAD_ARGUMENTS;
        return;
    }
    const bool vectors = ICODE != 0;
    const int n = N;
    const std::ptrdiff_t ld = NDIM;
    float* const d = EIG - 1;
    float* const e = WK - 1;

    reduce(A, ld, n, EIG, WK);
    if (vectors) accumulate(A, ld, n);

    // Norm: the largest absolute row sum of T (e(n) = 0).
    float tnorm = f32(double(std::fabs(d[1])) + double(std::fabs(e[1])));
    for (int i = 2; i <= n; ++i) {
        const float x = f32((double(std::fabs(e[i - 1])) + double(std::fabs(d[i]))) + double(std::fabs(e[i])));
        if (!(x < tnorm)) tnorm = x;
    }
    if (tnorm == 0.0f) {  // zero matrix: all eigenvalues 0; with vectors, A the identity
        ICODE = HOQRVS_OK;
        return;
    }
    float tol = f32((double(tnorm) * double(EPS)) / double(static_cast<float>(n)));
    // A tolerance that underflows to 0 (a matrix of norm below about 4E-37
    // with the driver's EPS) could never be met, not even by an exact zero:
    // it is raised to the smallest positive float, and the call reports it.
    bool as_asked = true;
    if (tol == 0.0f) {
        tol = std::numeric_limits<float>::denorm_min();
        as_asked = false;
    }
    if (!iterate(A, ld, n, EIG, WK, tol, vectors)) as_asked = false;
    sort_descending(A, ld, n, EIG, vectors);
    ICODE = as_asked ? HOQRVS_OK : HOQRVS_NO_END;
}
