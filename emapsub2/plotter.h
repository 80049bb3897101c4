// plotter.h - pen-plotter style drawing on the chart window.
//
// The routines keep no pen state: the current position, origin, colour and
// font live in the chart window (kit/chart.h). A move never draws and a draw
// always draws, so PUP and PDOWN do nothing.
//
// Polar plotter coordinates: angle A in thousandths of a full turn (0 and
// 1000 both straight left of the centre, growing clockwise on the screen),
// radius R in plotter units (100 units = 25 pixels, R = -100 is the centre).
#pragma once

#include <cstdint>
#include <string_view>

#include "chart.h"

// Moves to the polar grid node (IX, IY): A = 100*IX - 100, R = 100*IY - 100.
void PLTXY(std::int32_t IX, std::int32_t IY);
// Moves to the projected point of (A, R); draws nothing.
void PKABS(std::int32_t A, std::int32_t R);
// Draws a line from the current position to the projected point of (A, R).
void PKABSD(std::int32_t A, std::int32_t R);
// Moves to the viewport pixel (IX, IY); draws nothing.
void PABS(std::int16_t IX, std::int16_t IY);
// Moves to (IX1, IY1), then draws a line to (IX2, IY2).
void LINE(std::int16_t IX1, std::int16_t IY1, std::int16_t IX2, std::int16_t IY2);
// Draws N right-justified in 3 characters ("***" when it does not fit).
void INTEGER_NUMBER(std::int16_t N);
// Opens unit NU as a new chart window, titled "Unit NU".
void CHART_FEED(std::int16_t NU);
// Draws the first N characters of STR (at most 22); N <= 0 draws nothing; a NUL ends the text.
void CHA(std::string_view STR, std::int16_t N);
// Pen up, pen down: nothing to do, the move and draw routines decide.
void PUP();
void PDOWN();
// Sets the viewport origin to the physical pixel (IX, IY).
void ORIGIN(std::int16_t IX, std::int16_t IY);

namespace detail {
// The polar projection: (A, R) to viewport pixel offsets from the map centre.
kit::Point16 project(std::int32_t A, std::int32_t R);
}  // namespace detail
