// plotter.cpp - the plotter routines (the projection is in projection.cpp).
//
// The routines only compute coordinates and texts and hand them to the chart
// they are given; they draw nothing themselves and keep no state.
// Left out on purpose: pen colours and line styles, which the chart page sets
// on the chart window directly.
#include "plotter.h"

#include <algorithm>
#include <array>

#include "window_registry.h"

namespace {
// 100 * i - 100 in 4-byte integer arithmetic. Done on unsigned words so that
// an argument far outside the grid wraps, as a 4-byte integer does, instead of
// being undefined behaviour in C++.
std::int32_t grid_step(std::int32_t i) {
    return static_cast<std::int32_t>(100u * static_cast<std::uint32_t>(i) - 100u);
}
}  // namespace

void PLTXY(kit::ChartOps& chart, std::int32_t IX, std::int32_t IY) {
    PKABS(chart, grid_step(IX), grid_step(IY));
}

void PKABS(kit::ChartOps& chart, std::int32_t A, std::int32_t R) {
    const kit::Point16 p = detail::project(A, R);
    chart.move_to(p.x, p.y);
}

void PKABSD(kit::ChartOps& chart, std::int32_t A, std::int32_t R) {
    const kit::Point16 p = detail::project(A, R);
    chart.line_to(p.x, p.y);
}

void PABS(kit::ChartOps& chart, std::int16_t IX, std::int16_t IY) { chart.move_to(IX, IY); }

void LINE(kit::ChartOps& chart, std::int16_t IX1, std::int16_t IY1, std::int16_t IX2, std::int16_t IY2) {
    chart.move_to(IX1, IY1);
    chart.line_to(IX2, IY2);
}

void INTEGER_NUMBER(kit::ChartOps& chart, std::int16_t N) {
    // The number buffer: one record of 20 characters, written afresh by each call.
    std::array<char, 20> buffer;
    buffer.fill(' ');
    const int v = N;
    if (v > 999 || v < -99) {
        buffer[0] = buffer[1] = buffer[2] = '*';
    } else {
        int mag = v < 0 ? -v : v;
        int pos = 2;
        do {
            buffer[pos--] = static_cast<char>('0' + mag % 10);
            mag /= 10;
        } while (mag != 0);
        if (v < 0) buffer[pos] = '-';
    }
    chart.draw_text(std::string_view(buffer.data(), 3));
}

kit::ChartOps& CHART_FEED(std::int16_t NU) { return kit::open_chart_window(NU); }

void CHA(kit::ChartOps& chart, std::string_view STR, std::int16_t N) {
    constexpr std::size_t declared = 22;  // the declared length of STR
    if (STR.size() > declared) STR = STR.substr(0, declared);
    std::string_view text;
    if (N > 0) text = STR.substr(0, std::min<std::size_t>(STR.size(), std::size_t(N)));
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    chart.draw_text(text);
}

void PUP() {}
void PDOWN() {}

void ORIGIN(kit::ChartOps& chart, std::int16_t IX, std::int16_t IY) { chart.set_origin(IX, IY); }
