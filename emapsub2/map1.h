// map1.h - one polar loading map: the grid MAPV, MAP1 and its contour tracing.
#pragma once

#include <cstdint>

#include "tables.h"

// The grid of one map, shared with the chart page without being passed:
// MAPV(IX, IY) for angular position IX = 1..11 and ring IY = 1..6, in
// loading x 100. Position 11 repeats position 1 and is filled by MAP1.
// [channel-to-node] kept channel 6*(IX-1)+IY sits at node (IX, IY); the chart page fills it.
extern dz::Table<std::int16_t, 11, 6> MAPV;

// Draws one map about the centre (IXC, IYC) with contours every CINT.
void MAP1(const float& CINT, const std::int16_t& IXC, const std::int16_t& IYC);
