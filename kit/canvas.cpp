// canvas.cpp - Bresenham lines on the canvas.
#include "canvas.h"

#include <utility>

namespace kit::detail {

void draw_line(Canvas& c, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               std::uint32_t rgb) {
    // The same pixels whichever way the line is drawn: always step from the end
    // with the smaller major coordinate, so the error term breaks ties alike.
    const std::int64_t adx = x1 >= x0 ? x1 - x0 : x0 - x1;
    const std::int64_t ady = y1 >= y0 ? y1 - y0 : y0 - y1;
    const bool steep = ady > adx;
    if ((steep && y1 < y0) || (!steep && x1 < x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Lines come from 16-bit logical points plus a 16-bit origin, so a line is
    // at most some 131 thousand steps long; painting each and clipping per pixel
    // is cheap enough and keeps the clipping in one place.
    if (steep) {
        const std::int64_t dy = y1 - y0;
        const std::int64_t dx = adx;
        const std::int64_t sx = x1 >= x0 ? 1 : -1;
        std::int64_t err = dy / 2;  // integer midpoint; both ends land exactly
        std::int64_t x = x0;
        for (std::int64_t y = y0; y <= y1; ++y) {
            c.put(x, y, rgb);
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    } else {
        const std::int64_t dx = x1 - x0;
        const std::int64_t dy = ady;
        const std::int64_t sy = y1 >= y0 ? 1 : -1;
        std::int64_t err = dx / 2;
        std::int64_t y = y0;
        for (std::int64_t x = x0; x <= x1; ++x) {
            c.put(x, y, rgb);
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        }
    }
}

}  // namespace kit::detail
