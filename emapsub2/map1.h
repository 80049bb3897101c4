// map1.h - one polar loading map: its grid MAPV and MAP1, which draws the
// map on a chart and writes its summary to the run's console lines.
//
// The contours are traced cell by cell by SMAP (smap.h). There is no colour
// fill, no legend and no scale: the step and the range appear only in the
// console summary.
#pragma once

#include <cstdint>
#include <string>

#include "chart.h"
#include "console.h"
#include "tables.h"

// The grid of one map, handed with it to MAP1 and on to the contour tracing:
// MAPV(IX, IY) for angular position IX = 1..11 and ring IY = 1..6, in
// loading x 100. Position 11 repeats position 1 and is filled by MAP1.
// [channel-to-node] kept channel 6*(IX-1)+IY sits at node (IX, IY); the chart page fills it.
using MapGrid = dz::Table<std::int16_t, 11, 6>;

// MAP1: draws one loading map about the centre (IXC, IYC) from MAPV on
// chart, and writes its console lines to out.
//   CINT      in  the contour step in MAPV units (the chart page passes 10.0);
//                 a step that is not positive, or too small to carry the
//                 level from 0 to the range's ends, ends the run with an
//                 error report before anything is written or drawn
//   IXC, IYC  in  the map centre, physical pixels of the chart window
//   MAPV      in/out  positions 1..10 read; position 11 set to position 1
// Console: the 11-line value table, a separator, the summary line (step,
// max, min), a separator. Chart: the viewport origin is moved to the centre,
// then the letters "a".."j" (black), the two circles, the contours at 0 and
// at every multiple of CINT within the range (black), and the 60 node values
// (blue). Left behind: origin (IXC, IYC), colour blue, font h10w4.
void MAP1(kit::ChartOps& chart, console::Writer& out, MapGrid& MAPV, const float& CINT, const std::int16_t& IXC,
          const std::int16_t& IYC);

namespace detail {
// A value in a fixed-point field of 5 characters with no decimals: rounded
// to a whole number (halves away from zero), then the point, right-justified;
// "*****" when it needs more than 5 characters.
std::string fixed5(float v);
// The console summary line of a map: step, largest and smallest value.
std::string summary_line(float CINT, float VMAX, float VMIN);
}  // namespace detail
