// plotter.h - pen-plotter style drawing on a chart.
//
// The routines keep no state at all: the current position, origin, colour
// and font live in the chart they are handed (kit/chart.h), the first
// argument of each. A move never draws and a draw always draws, so PUP and
// PDOWN do nothing.
//
// Polar plotter coordinates: angle A in thousandths of a full turn (0 and
// 1000 both straight left of the centre, growing clockwise on the screen),
// radius R in plotter units (100 units = 25 pixels, R = -100 is the centre).
#pragma once

#include <cstdint>
#include <string_view>

#include "chart.h"

// All arguments are inputs only; no routine changes one, none returns a result
// (the chart's results are dropped), and none reports failure: points
// outside the surface are accepted and clipped by the chart.

// PLTXY(IX, IY): moves to the polar grid node.
//   IX, IY  in  node; A = 100*IX - 100, R = 100*IY - 100 (4-byte arithmetic, wrapping)
void PLTXY(kit::ChartOps& chart, std::int32_t IX, std::int32_t IY);
// PKABS(A, R): moves the current position to the projected point; draws nothing.
//   A  in  angle, thousandths of a turn;  R  in  radius, plotter units
void PKABS(kit::ChartOps& chart, std::int32_t A, std::int32_t R);
// PKABSD(A, R): draws a line from the current position to the projected point,
// which becomes the current position. Arguments as PKABS.
void PKABSD(kit::ChartOps& chart, std::int32_t A, std::int32_t R);
// PABS(IX, IY): moves the current position to the viewport pixel; draws nothing.
void PABS(kit::ChartOps& chart, std::int16_t IX, std::int16_t IY);
// LINE(IX1, IY1, IX2, IY2): moves to (IX1, IY1), then draws a line to (IX2, IY2).
void LINE(kit::ChartOps& chart, std::int16_t IX1, std::int16_t IY1, std::int16_t IX2, std::int16_t IY2);
// INTEGER_NUMBER(N): writes N into a 20-character number buffer of its own
// call, right-justified in a field of 3 ("***" when N > 999 or N < -99), and
// draws those 3 characters at the current position, leading blanks included.
void INTEGER_NUMBER(kit::ChartOps& chart, std::int16_t N);
// CHART_FEED(NU): opens unit NU as a new chart window, titled "Unit NU", and
// returns it for the drawing that follows.
kit::ChartOps& CHART_FEED(std::int16_t NU);
// CHA(STR, N): draws the first N characters of STR at the current position.
//   STR  in  text of declared length 22 (a longer one is cut to 22)
//   N    in  count; <= 0 draws nothing; more than STR has draws all of STR;
//            a NUL among the first N ends the text
void CHA(kit::ChartOps& chart, std::string_view STR, std::int16_t N);
// PUP, PDOWN: pen up, pen down; nothing to do, since a move never draws and a
// draw always does.
void PUP();
void PDOWN();
// ORIGIN(IX, IY): sets the viewport origin to the physical pixel (IX, IY), absolutely.
void ORIGIN(kit::ChartOps& chart, std::int16_t IX, std::int16_t IY);

namespace detail {
// project(A, R): the polar projection, (A, R) to viewport pixel offsets from
// the map centre: theta = f32(A / 1000 * 360 - 180) degrees, r = f32((R + 100) / 4)
// pixels, x = r cos theta and y = r sin theta truncated toward zero to 32 bits,
// then their low 16 bits.
kit::Point16 project(std::int32_t A, std::int32_t R);

// cos_sin_deg(deg, c, s): c = cos deg and s = sin deg, deg in degrees, the
// same bits on every platform: our own evaluation (projection.cpp), IEEE
// double operations in a fixed order, no C library cos or sin.
//   deg  in   any double; reduced modulo 360 with a truncating remainder r
//             (exact; the sign is kept). At r = 0, 90, 180 and 270 the results
//             are exact, so the axes land on whole pixels (-90, -180 and -270
//             take the general path). Infinite or NaN: both results NaN.
//   c, s out  elsewhere the cosine and sine of rad = r * (pi / 180), rounded
//             once to double as before, evaluated in double-double (error
//             below 2^-70 relative) and rounded once: the correctly rounded
//             values, unless the exact one lies within about 2^-17 ulp of a
//             halfway point between doubles.
// Checked against the formula it replaced (glibc 2.36's std::cos and std::sin
// of the same rad; tests/emapsub2/test_projection.cpp): at every angle a chart
// uses (A = 0..1000, 1001 angles) the same bits, so the charts do not change
// by a pixel (walked: A = 0..1000 x R = -100..1000, 1,102,101 points). Over
// A = -200000..200000 (800,002 values) 1664 values differ by one ulp, each
// time ours the correctly rounded one (checked once against 200-bit
// arithmetic) and no pixel of R = -100..1000 moving. The walks' hashes are
// pinned, so every platform is checked against these bits.
void cos_sin_deg(double deg, double& c, double& s);
}  // namespace detail
