// pixel_sets.h - the painted pixels of a canvas and their bounding box, for
// the kit's tests on every platform (no system header).
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "canvas.h"

namespace kittest {

// The pixels of the canvas that are not `background`.
inline std::set<std::pair<int, int>> painted(const kit::detail::Canvas& c, std::uint32_t background = 0) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.at(x, y) != background) s.insert({x, y});
    return s;
}

// The smallest box holding a set of pixels, both corners included; an empty
// set gives x1 < x0.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
inline Box bounds(const std::set<std::pair<int, int>>& s) {
    Box b;
    for (auto [x, y] : s) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

}  // namespace kittest
