// map1.cpp - MAP1: one polar loading map and its console summary.
//
// The map is an annulus of 10 angular positions x 6 rings (radius 25 to 150
// pixels) about a centre that becomes the viewport origin. The contour levels
// are 0 and the multiples of the step within the values' range, each level
// traced through every cell by SMAP. What is left out on purpose: labels on
// the contour lines, line styles per level, any fill.
#include "map1.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "chart.h"
#include "console.h"
#include "plotter.h"
#include "precision.h"
#include "runtime.h"
#include "smap.h"

namespace detail {

std::string fixed5(float v) {
    const double w = std::round(double(v));  // halves away from zero
    if (!(std::fabs(w) < 1.0e6)) return "*****";
    char buf[32];
    // w is a whole number, so %.0f prints it without any rounding of its own;
    // a zero is written without a sign.
    std::snprintf(buf, sizeof buf, "%.0f.", w == 0.0 ? 0.0 : w);
    const std::string s = buf;
    if (s.size() > 5) return "*****";
    return std::string(5 - s.size(), ' ') + s;
}

std::string summary_line(float CINT, float VMAX, float VMIN) {
    return " int.:" + fixed5(CINT) + " " + "     max:" + fixed5(VMAX) + " " + "     min:" +
           fixed5(VMIN);
}

}  // namespace detail

namespace {

constexpr std::string_view SEPARATOR = " ******************************************";
static_assert(SEPARATOR.size() == 43);

// One line of the value table: a blank, then six values in fields of 10.
void write_value_line(console::Writer& out, const MapGrid& MAPV, std::int32_t IX) {
    std::string line = " ";
    for (std::int32_t IY = 1; IY <= 6; ++IY) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%10d", int(MAPV(IX, IY)));
        line += buf;
    }
    console::write_record(out, line);
}

// The largest and smallest of MAPV(1..10, 1..6), as single-precision values.
void range(const MapGrid& MAPV, float& VMAX, float& VMIN) {
    VMAX = float(MAPV(1, 1));
    VMIN = VMAX;
    for (std::int32_t IX = 1; IX <= 10; ++IX) {
        for (std::int32_t IY = 1; IY <= 6; ++IY) {
            const float V = float(MAPV(IX, IY));
            if (V > VMAX) VMAX = V;
            if (V < VMIN) VMIN = V;
        }
    }
}

// The contour level one step of CINT above CL (up) or below it, rounded to
// float as the level is stored: the one stepping rule of the check below and
// of the contour loops of MAP1.
float next_level(float CL, float CINT, bool up) {
    return dz::f32(up ? double(CL) + double(CINT) : double(CL) - double(CINT));
}

// True when the level loops of the contours end with the step CINT: the step
// is positive and every step moves the level (a float level stops moving once
// the step is below half its spacing, and the loop would never reach VMAX).
bool step_ends(float CINT, float VMAX, float VMIN) {
    if (!(CINT > 0.0f)) return false;
    for (float CL = 0.0f;;) {
        const float next = next_level(CL, CINT, true);
        if (next > VMAX) break;
        if (next == CL) return false;
        CL = next;
    }
    for (float CL = 0.0f;;) {
        const float next = next_level(CL, CINT, false);
        if (next < VMIN) break;
        if (next == CL) return false;
        CL = next;
    }
    return true;
}

constexpr std::string_view LETTERS = "abcdefghij";

}  // namespace

void MAP1(kit::ChartOps& chart, console::Writer& out, MapGrid& MAPV, const float& CINT, const std::int16_t& IXC,
          const std::int16_t& IYC) {
    float VMAX = 0.0f;
    float VMIN = 0.0f;
    // The range does not depend on position 11, so the step can be checked
    // before the first console line: a refused map leaves nothing half-written.
    range(MAPV, VMAX, VMIN);
    if (!step_ends(CINT, VMAX, VMIN)) {
        char buf[128];
        if (CINT > 0.0f) {
            std::snprintf(buf, sizeof buf,
                          "contour step %g refused: too small to step the levels from 0 to %g and %g",
                          double(CINT), double(VMAX), double(VMIN));
        } else {
            std::snprintf(buf, sizeof buf, "contour step %g refused: the step must be positive",
                          double(CINT));
        }
        kit::fail(buf);
    }

    // [repeated-first-column] position 11 closes the grid on position 1, so
    // the cells of position 10 end where those of position 1 begin.
    for (std::int32_t IY = 1; IY <= 6; ++IY) MAPV(11, IY) = MAPV(1, IY);

    for (std::int32_t IX = 1; IX <= 11; ++IX) write_value_line(out, MAPV, IX);
    console::write_record(out, SEPARATOR);
    console::write_record(out, detail::summary_line(CINT, VMAX, VMIN));
    console::write_record(out, SEPARATOR);

    ORIGIN(chart, IXC, IYC);
    PABS(chart, 0, 0);
    PUP();

    // Letters: the top-left corner of each text cell at radius 162.5 pixels,
    // 12.5 pixels outside the outer circle.
    chart.select_font("t'Times New Roman'h16w6");
    chart.set_color(0x000000);
    for (std::int32_t k = 1; k <= 10; ++k) {
        PKABS(chart, 100 * (k - 1), 550);
        CHA(chart, LETTERS.substr(std::size_t(k - 1), 1), 1);
    }

    // Inner circle (ring 1, 50 chords) and outer circle (ring 6, 100 chords);
    // the first draw of each repeats its starting point.
    PUP();
    PKABS(chart, 0, 0);
    PDOWN();
    for (std::int32_t A = 0; A <= 1000; A += 20) PKABSD(chart, A, 0);
    PKABS(chart, 0, 500);
    for (std::int32_t A = 0; A <= 1000; A += 10) PKABSD(chart, A, 500);

    // Contours, in the black still in force: the zero level always, then the
    // multiples of CINT up to VMAX and down to VMIN, the level rounded to
    // float at each step exactly as it is stepped.
    for (std::int32_t IX = 1; IX <= 10; ++IX) {
        for (std::int32_t IY = 1; IY <= 5; ++IY) {
            SMAP(chart, MAPV, 0.0f, IX, IY);
            for (float CL = 0.0f;;) {
                CL = next_level(CL, CINT, true);
                if (CL > VMAX) break;
                SMAP(chart, MAPV, CL, IX, IY);
            }
            for (float CL = 0.0f;;) {
                CL = next_level(CL, CINT, false);
                if (CL < VMIN) break;
                SMAP(chart, MAPV, CL, IX, IY);
            }
        }
    }

    // Node values over the lines, the top-left corner of each text at its node.
    chart.select_font("t'Times New Roman'h10w4");
    chart.set_color(0xFF0000);  // blue: colours are 0x00BBGGRR
    for (std::int32_t IX = 1; IX <= 10; ++IX) {
        for (std::int32_t IY = 1; IY <= 6; ++IY) {
            PLTXY(chart, IX, IY);
            INTEGER_NUMBER(chart, MAPV(IX, IY));
        }
    }
}
