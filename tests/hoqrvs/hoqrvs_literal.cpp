// hoqrvs_literal.cpp - HOQRVS with every loop in its written order.
//
// One statement per step of the algorithm, 1-based subscripts through small
// accessors, every assignment rounded through dz::f32. Nothing here is tuned:
// it is the yardstick the production layout is compared against, bit for bit.
#include "hoqrvs_literal.h"

#include <cmath>
#include <limits>

#include "hoqrvs.h"
#include "precision.h"

namespace literal {

// Solves a symmetric eigenproblem in place: Householder steps reduce the upper triangle to a
// tridiagonal, shifted QR sweeps shrink its off-diagonal, and a sort puts the eigenvalues in
// descending order. EIG carries the diagonal d and WK the off-diagonal e. When vectors are wanted,
// A becomes the accumulated transformation and its columns follow each rotation and swap. The two
// counters are globals overwritten by later calls.
long last_sweeps = 0;
int last_max_run = 0;

void HOQRVS(float* Ap, const std::int32_t& NDIM, const std::int32_t& N, float* EIG, float* WK,
            const float& EPS, std::int32_t& ICODE) {
    using dz::f32;
    last_sweeps = 0;
    // The negated comparison also rejects a NaN EPS.
    if (!(EPS > 0.0f) || N < 2 || N > NDIM) {
        ICODE = HOQRVS_BAD_ARGUMENTS;
        return;
    }
    // ICODE is both mode and result, so the mode is read before any result code replaces it.
    const bool vectors = ICODE != 0;
    const std::int32_t ld = NDIM;
    auto A = [&](int i, int j) -> float& { return Ap[std::ptrdiff_t(j - 1) * ld + (i - 1)]; };
    auto d = [&](int i) -> float& { return EIG[i - 1]; };  // also u during the reduction
    auto e = [&](int i) -> float& { return WK[i - 1]; };   // also p, then q
    const int n = N;

    // Householder reduction.
    for (int k = 1; k <= n - 2; ++k) {
        // Saved now because A(k, k) receives h at the end of the step.
        d(k) = A(k, k);
        float sigma = 0.0f;
        for (int i = k + 1; i <= n; ++i) {
            d(i) = A(k, i);
            sigma = f32(double(d(i)) * double(d(i)) + double(sigma));
        }
        float s = f32(std::sqrt(double(sigma)));
        // Giving s the sign of d(k+1) avoids cancellation in their sum. A row (3, 4) gives sigma =
        // 25, s = 5, e(k) = -5, d(k+1) = 8 and h = 40.
        if (d(k + 1) < 0.0f) s = -s;
        e(k) = -s;
        d(k + 1) = f32(double(s) + double(d(k + 1)));
        // Row k now holds the whole reflection vector u, which the accumulation of Q reads back.
        A(k, k + 1) = d(k + 1);
        const float h = f32(double(s) * double(d(k + 1)));
        // h is 0 when the row is already zero, and skipping avoids dividing by it.
        if (!(h <= 0.0f)) {
            float t = 0.0f;
            for (int j = k + 1; j <= n; ++j) {
                float sg = 0.0f;
                // Two loops form one row of the symmetric product, so only the upper triangle is
                // read.
                for (int i = k + 1; i <= j; ++i) sg = f32(double(A(i, j)) * double(d(i)) + double(sg));
                for (int i = j + 1; i <= n; ++i) sg = f32(double(A(j, i)) * double(d(i)) + double(sg));
                e(j) = f32(double(sg) / double(h));
                t = f32(double(d(j)) * double(e(j)) + double(t));
            }
            const float g = f32((double(t) * 0.5) / double(h));
            for (int i = k + 1; i <= n; ++i) {
                const float f = d(i);
                // This stores -q, so the update below adds where the formula subtracts. It needs
                // e(j) only for j <= i, all converted by then.
                e(i) = f32(double(g) * double(f) - double(e(i)));
                for (int j = k + 1; j <= i; ++j)
                    A(j, i) = f32((double(f) * double(e(j)) + double(e(i)) * double(d(j))) + double(A(j, i)));
            }
        }
        A(k, k) = h;
    }
    d(n - 1) = A(n - 1, n - 1);
    e(n - 1) = A(n - 1, n);
    d(n) = A(n, n);
    e(n) = 0.0f;

    // Accumulation of Q.
    if (vectors) {
        A(n - 1, n - 1) = 1.0f;
        A(n, n) = 1.0f;
        A(n - 1, n) = 0.0f;
        A(n, n - 1) = 0.0f;
        // Going backwards, reflection k meets only the block k+1..n already built, while row k
        // still holds its u.
        for (int k = n - 2; k >= 1; --k) {
            // The stored h is negated so that adding sg times u subtracts the projection. A zero h
            // means no reflection was applied.
            const float hp = -A(k, k);
            A(k, k) = 1.0f;
            if (!(hp >= 0.0f)) {
                for (int i = k + 1; i <= n; ++i) {
                    float sg = 0.0f;
                    for (int j = k + 1; j <= n; ++j) sg = f32(double(A(j, i)) * double(A(k, j)) + double(sg));
                    sg = f32(double(sg) / double(hp));
                    for (int j = k + 1; j <= n; ++j) A(j, i) = f32(double(sg) * double(A(k, j)) + double(A(j, i)));
                }
            }
            for (int j = k + 1; j <= n; ++j) {
                A(k, j) = 0.0f;
                A(j, k) = 0.0f;
            }
        }
    }

    // Norm and tolerance.
    float tnorm = f32(double(std::fabs(d(1))) + double(std::fabs(e(1))));
    // Takes the largest row sum of the tridiagonal. For d = (2, 2), e = (1, 0) it is 3, so EPS =
    // 1E-7 gives tol = 1.5E-7.
    for (int i = 2; i <= n; ++i) {
        const float x = f32((double(std::fabs(e(i - 1))) + double(std::fabs(d(i)))) + double(std::fabs(e(i))));
        if (!(x < tnorm)) tnorm = x;
    }
    if (tnorm == 0.0f) {
        ICODE = HOQRVS_OK;
        return;
    }
    float tol = f32((double(tnorm) * double(EPS)) / double(static_cast<float>(n)));
    bool as_asked = true;
    if (tol == 0.0f) {
        // With tol at 0 even an exact zero would fail the split test below.
        tol = std::numeric_limits<float>::denorm_min();
        as_asked = false;
    }

    // Iteration: S1 scan, S2 choose the block, S3 sweep.
    int ls = 0, l = 1, m = n;
    int run = 0;  // sweeps of the block since its last split
    bool scan = true;
    last_max_run = 0;
    for (;;) {
        if (scan) {
            for (int i = l; i <= m - 1; ++i) {  // S1
                // Written negated so that a NaN also splits the block.
                if (!(std::fabs(e(i)) >= tol)) {
                    // A split entry is reused as a link to the previous split. Splits at 1 and 3
                    // leave e(1) = 0, e(3) = 1 and ls = 3.
                    e(i) = static_cast<float>(ls);
                    ls = i;
                    run = 0;
                }
            }
        }
        for (;;) {  // S2
            l = ls + 1;
            if (l < m) break;
            if (ls == 0) goto sort;
            // The block has shrunk to one row, so follow the link to the block above it.
            const int prev = dz::trunc_i32(e(ls));
            m = l - 1;
            ls = prev;
            run = 0;
        }
        if (run == HOQRVS_STALL_SWEEPS) {  // stalled: e(m-1) counts as zero
            e(m - 1) = static_cast<float>(ls);
            ls = m - 1;
            run = 0;
            as_asked = false;
            // e(m-1) is now a link, and a rescan from the old l would mistake it for an
            // off-diagonal value.
            scan = false;
            continue;
        }
        ++run;
        if (run > last_max_run) last_max_run = run;
        scan = true;
        ++last_sweeps;
        {  // S3
            // The shift w is the eigenvalue of the trailing 2 x 2 block nearer d(m). For d = (2,
            // 2), e = 1: g = 2, f = 0, rp = 1, w = 3.
            float g = f32((double(d(m - 1)) + double(d(m))) * 0.5);
            const float f = f32(double(d(m)) - double(g));
            float rp = f32(std::sqrt(double(f) * double(f) + double(e(m - 1)) * double(e(m - 1))));
            if (f < 0.0f) rp = -rp;
            const float w = f32(double(rp) + double(g));
            float p = f32(double(d(l)) - double(w));
            d(l) = p;
            float q = e(l);
            float r = f32(std::sqrt(double(p) * double(p) + double(q) * double(q)));
            float cs = 0.0f, sn = 0.0f;
            for (int i = l; i <= m - 1; ++i) {
                cs = f32(double(d(i)) / double(r));
                sn = f32(double(e(i)) / double(r));
                g = f32(double(d(i + 1)) - double(w));
                // The shift is added back here, after cs and sn have used the shifted d(i).
                d(i) = f32(((double(q) * double(cs) + double(g) * double(sn)) * double(sn) + double(p)) + double(w));
                d(i + 1) = f32(double(cs) * double(g) - double(sn) * double(q));
                if (vectors) {
                    for (int j = 1; j <= n; ++j) {
                        const float x = A(j, i), y = A(j, i + 1);
                        A(j, i) = f32(double(x) * double(cs) + double(y) * double(sn));
                        A(j, i + 1) = f32(double(y) * double(cs) - double(x) * double(sn));
                    }
                }
                // The last rotation has no following off-diagonal entry; its end values are set
                // after the loop.
                if (i + 1 < m) {
                    r = f32(std::sqrt(double(d(i + 1)) * double(d(i + 1)) + double(e(i + 1)) * double(e(i + 1))));
                    e(i) = f32(double(sn) * double(r));
                    p = f32(double(cs) * double(d(i + 1)));
                    q = f32(double(cs) * double(e(i + 1)));
                }
            }
            // Must precede the next line, which overwrites d(m).
            e(m - 1) = f32(double(sn) * double(d(m)));
            d(m) = f32(double(cs) * double(d(m)) + double(w));
        }
    }

sort:
    for (int i = 1; i <= n - 1; ++i) {
        int k = i;
        float b = d(i);
        for (int j = i + 1; j <= n; ++j) {
            // Equal values keep the earlier index, so ties cause no swap.
            if (!(d(j) <= b)) {
                b = d(j);
                k = j;
            }
        }
        if (k != i) {
            d(k) = d(i);
            d(i) = b;
            if (vectors) {
                for (int j = 1; j <= n; ++j) {
                    const float x = A(j, i);
                    A(j, i) = A(j, k);
                    A(j, k) = x;
                }
            }
        }
    }
    // Either code comes with sorted eigenvalues; HOQRVS_NO_END tells of a raised tolerance or a
    // forced split.
    ICODE = as_asked ? HOQRVS_OK : HOQRVS_NO_END;
}

}  // namespace literal
