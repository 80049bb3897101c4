// canvas.h - the pixel surface of a chart window and the rasterising of lines.
//
// One struct, one pixel accessor, clipping in one place: every pixel the chart
// window paints goes through Canvas::put, which drops what falls outside the
// surface. Pixels are 0x00BBGGRR, the program's own colour format, so a colour
// is stored as it is passed. A new canvas is black (all zero).
//
// Left out on purpose: line widths, styles, anti-aliasing, fills. The chart
// needs 1-pixel solid lines and glyph bitmaps, nothing else.
#pragma once

#include <cstdint>
#include <vector>

namespace kit::detail {

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> px;  // row by row, top row first

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * std::size_t(h), 0u) {}

    bool inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Paints one pixel; points outside the surface are clipped (dropped).
    void put(std::int64_t x, std::int64_t y, std::uint32_t rgb) {
        if (inside(x, y)) px[std::size_t(y) * std::size_t(width) + std::size_t(x)] = rgb;
    }
    // The pixel at (x, y), or 0 (black) outside the surface.
    std::uint32_t at(std::int64_t x, std::int64_t y) const {
        return inside(x, y) ? px[std::size_t(y) * std::size_t(width) + std::size_t(x)] : 0u;
    }
    void fill(std::uint32_t rgb) { px.assign(px.size(), rgb); }
};

// A 1-pixel solid line from (x0, y0) to (x1, y1) in physical pixels, both end
// pixels painted (a point to itself paints one pixel). The pixels do not depend
// on the direction: a to b paints exactly the pixels of b to a.
void draw_line(Canvas& c, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               std::uint32_t rgb);

}  // namespace kit::detail
