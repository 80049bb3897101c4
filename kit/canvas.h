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

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit::detail {

// The canvas's memory: a surface is some 5 MB, and touching it page by page
// (first a zeroing pass, then the chart's clear) costs a headless run more than
// all its drawing. Large blocks come straight from the system as zero pages
// and their elements are not zeroed again on construction, so the pages are
// touched once, by the chart's clear; small blocks are zeroed here instead.
void* canvas_allocate(std::size_t bytes);
void canvas_free(void* p, std::size_t bytes);

template <typename T>
struct CanvasAllocator {
    using value_type = T;
    CanvasAllocator() = default;
    template <typename U>
    CanvasAllocator(const CanvasAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(canvas_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { canvas_free(p, n * sizeof(T)); }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(p)) U;  // left as allocated: zero
        } else {
            ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
        }
    }
    template <typename U>
    bool operator==(const CanvasAllocator<U>&) const { return true; }
};

using Pixels = std::vector<std::uint32_t, CanvasAllocator<std::uint32_t>>;

struct Canvas {
    int width = 0;
    int height = 0;
    Pixels px;  // row by row, top row first

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * std::size_t(h)) {}  // zero: black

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
