// smap.cpp - contour tracing of one grid cell (SMAP, SP1, INTPL).
//
// The crossing points are interpolated linearly in plotter coordinates on the
// 60 node values themselves (no finer grid), and each pass calls SP1 afresh
// for its edges rather than keeping the first pass's answers: the outcome is
// the same every time, and the order of moves and draws is what matters.
#include "smap.h"

#include "plotter.h"
#include "precision.h"

void SP1(const MapGrid& MAPV, const std::int32_t& IX1, const std::int32_t& IY1, const std::int32_t& IX2,
         const std::int32_t& IY2, std::int32_t& IA, std::int32_t& IR, std::int32_t& KDIR,
         const float& CL) {
    const float D1 = dz::f32(double(MAPV(IX1, IY1)) - double(CL));
    const float D2 = dz::f32(double(MAPV(IX2, IY2)) - double(CL));
    bool crossed = false;
    if (D1 < 0.0f) {
        crossed = D2 >= 0.0f;
    } else if (D1 > 0.0f) {
        crossed = D2 <= 0.0f;
    } else {
        crossed = D2 != 0.0f;  // both on the level: not crossed
    }
    if (crossed) {
        INTPL(MAPV, IX1, IY1, IX2, IY2, IA, IR, KDIR, CL);
    } else {
        KDIR = 0;
    }
}

void INTPL(const MapGrid& MAPV, const std::int32_t& IX1, const std::int32_t& IY1, const std::int32_t& IX2,
           const std::int32_t& IY2, std::int32_t& IA, std::int32_t& IR, const std::int32_t& KDIR,
           const float& CL) {
    const std::int16_t V1 = MAPV(IX1, IY1);
    const std::int16_t V2 = MAPV(IX2, IY2);
    // The difference in 16-bit arithmetic; map values lie in -100..100, so it
    // never wraps there, and SP1 calls this only for differing values.
    const float DV = float(dz::low16(std::int32_t(V1) - std::int32_t(V2)));
    const float T = dz::f32((double(V1) - double(CL)) * 100.0 / double(DV));
    const std::int32_t A0 = (IX1 - 1) * 100;
    const std::int32_t R0 = (IY1 - 1) * 100;
    // Truncation toward zero, not rounding: the point falls back towards the
    // first node (the lower angular position or the lower ring).
    if (KDIR == ALONG_ANGLE) {
        IA = dz::trunc_i32(double(A0) + double(T));
        IR = R0;
    } else {
        IA = A0;
        IR = dz::trunc_i32(double(R0) + double(T));
    }
}

namespace {

// The four edges of a cell, first node to second node, with their direction
// codes. Every edge starts at its lower angular position or lower ring, so
// two cells sharing an edge test it in the same order and meet at one point.
struct Edge {
    std::int32_t dx1, dy1, dx2, dy2, kdir;
};
constexpr Edge E[4] = {
    {0, 0, 1, 0, ALONG_ANGLE},  // E1: P1 -> P2
    {1, 0, 1, 1, ALONG_RING},   // E2: P2 -> P3
    {0, 1, 1, 1, ALONG_ANGLE},  // E3: P4 -> P3
    {0, 0, 0, 1, ALONG_RING},   // E4: P1 -> P4
};

// SP1 for edge k (0..3) of cell (IX, IY); true when crossed, with its point.
bool crosses(const MapGrid& MAPV, int k, const float& CL, std::int32_t IX, std::int32_t IY, std::int32_t& IA,
             std::int32_t& IR) {
    const std::int32_t IX1 = IX + E[k].dx1, IY1 = IY + E[k].dy1;
    const std::int32_t IX2 = IX + E[k].dx2, IY2 = IY + E[k].dy2;
    std::int32_t KDIR = E[k].kdir;
    SP1(MAPV, IX1, IY1, IX2, IY2, IA, IR, KDIR, CL);
    return KDIR != 0;
}

}  // namespace

void SMAP(kit::ChartOps& chart, const MapGrid& MAPV, const float& CL, const std::int32_t& IX,
          const std::int32_t& IY) {
    // Most cells lie wholly above or wholly below the level: then no edge is
    // crossed (SP1 crosses an edge only between differing sides or from the
    // level itself), and the passes below would draw nothing. Their four
    // corners are tested once, with SP1's own differences, instead.
    const auto side = [&](std::int32_t x, std::int32_t y) { return dz::f32(double(MAPV(x, y)) - double(CL)); };
    const float D1 = side(IX, IY), D2 = side(IX + 1, IY), D3 = side(IX + 1, IY + 1), D4 = side(IX, IY + 1);
    if ((D1 < 0.0f && D2 < 0.0f && D3 < 0.0f && D4 < 0.0f) || (D1 > 0.0f && D2 > 0.0f && D3 > 0.0f && D4 > 0.0f))
        return;
    std::int32_t IA = 0;
    std::int32_t IR = 0;
    // Passes from E1 and E2: a move to the first edge's point, a draw to the
    // point of the first later edge that the level crosses.
    for (int first = 0; first < 2; ++first) {
        if (!crosses(MAPV, first, CL, IX, IY, IA, IR)) continue;
        PUP();
        PKABS(chart, IA, IR);
        for (int k = first + 1; k < 4; ++k) {
            if (crosses(MAPV, k, CL, IX, IY, IA, IR)) {
                PDOWN();
                PKABSD(chart, IA, IR);
                break;
            }
        }
    }
    // Pass from E3: E4 is tested as always, but the segment to it is not
    // drawn when P1 holds the level exactly (E4's point is then P1 itself).
    if (crosses(MAPV, 2, CL, IX, IY, IA, IR)) {
        PUP();
        PKABS(chart, IA, IR);
        if (crosses(MAPV, 3, CL, IX, IY, IA, IR) && float(MAPV(IX, IY)) != CL) {
            PDOWN();
            PKABSD(chart, IA, IR);
        }
    }
}
