// smap.h - contour tracing of one grid cell: SMAP, with the edge crossing
// test SP1 and the linear interpolation INTPL.
//
// All three read the map's grid MAPV (map1.h), handed to each, and keep
// nothing between calls. There is no following of a line from cell to cell: each SMAP call
// draws the segments of one level inside one cell, and neighbouring cells
// meet because they compute the same point on their common edge.
#pragma once

#include <cstdint>

#include "chart.h"
#include "map1.h"

// Direction codes of an edge, as SP1 and INTPL read them in KDIR.
inline constexpr std::int32_t ALONG_ANGLE = 1;   // node (IX, IY) to (IX + 1, IY)
inline constexpr std::int32_t ALONG_RING = -1;   // node (IX, IY) to (IX, IY + 1)

// SP1: does the level CL cross the edge from node (IX1, IY1) to (IX2, IY2)?
//   MAPV                in      the map's grid
//   IX1, IY1, IX2, IY2  in      the edge's first and second node of MAPV
//   IA, IR              out     the crossing point (angle, radial plotter
//                               coordinates); written only when crossed
//   KDIR                in/out  on entry ALONG_ANGLE or ALONG_RING; on
//                               return unchanged if crossed, 0 if not
//   CL                  in      the level
// Crossed when the node values lie on opposite sides of CL, or exactly one
// of them equals it (the crossing is then at that node).
void SP1(const MapGrid& MAPV, const std::int32_t& IX1, const std::int32_t& IY1, const std::int32_t& IX2,
         const std::int32_t& IY2, std::int32_t& IA, std::int32_t& IR, std::int32_t& KDIR,
         const float& CL);

// INTPL: the crossing point of CL on an edge that it crosses (same arguments
// as SP1). KDIR is read only; IA and IR are always written. The point is the
// first node's coordinate plus the whole part of T, the interpolated distance
// from the first node in plotter units (0..100): it is rounded back towards
// the first node, never to the nearest unit.
void INTPL(const MapGrid& MAPV, const std::int32_t& IX1, const std::int32_t& IY1, const std::int32_t& IX2,
           const std::int32_t& IY2, std::int32_t& IA, std::int32_t& IR, const std::int32_t& KDIR,
           const float& CL);

// SMAP: draws the part of level CL inside grid cell (IX, IY), IX = 1..10,
// IY = 1..5, with corners P1 = (IX, IY), P2 = (IX+1, IY), P3 = (IX+1, IY+1),
// P4 = (IX, IY+1) and edges E1 = P1-P2, E2 = P2-P3, E3 = P4-P3, E4 = P1-P4.
// Three passes, from E1, E2 and E3: each moves to its edge's point and draws
// one segment to the first later edge crossed; the third pass skips its
// segment when P1 holds the level exactly. At most three segments. Draws in
// the colour in force on chart; nothing is checked, not even the cell indices.
void SMAP(kit::ChartOps& chart, const MapGrid& MAPV, const float& CL, const std::int32_t& IX,
          const std::int32_t& IY);
