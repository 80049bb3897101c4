// canvas.h - the pixel surface of a chart window and the rasterising of lines.
//
// One struct, one pixel accessor, clipping in one place: every pixel the chart
// window paints goes through Canvas::put, which drops what falls outside the
// surface. Pixels are 0x00BBGGRR, the program's own colour format, so a colour
// is read back exactly as it was passed. A new canvas is black.
//
// Storage: a chart uses four colours, so the surface keeps one byte per pixel,
// an index into a palette of the colours in use (a quarter of the memory, of
// the pages to touch and of the clear). The 257th distinct colour switches
// the surface, once, to one 32-bit word per pixel with every pixel kept; a
// fill (the chart's clear) leaves one colour in use and so returns to bytes.
// Either way the pixels read back are the pixels painted: the storage is not
// visible through at(), the iterator or equality.
//
// Left out on purpose: line widths, styles, anti-aliasing, fills of shapes.
// The chart needs 1-pixel solid lines and glyph bitmaps, nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace kit::detail {

// The canvas's memory: a surface is over a megabyte, and touching it page by
// page costs a headless run more than all its drawing. Large blocks come
// straight from the system as zero pages and their elements are not zeroed
// again on construction, so a page is touched only when a pixel on it is
// painted or read; small blocks are zeroed here instead.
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

// The pixels of a surface, row by row, top row first, as palette indices
// while at most 256 colours are in use and as 0x00BBGGRR words after that.
// Reads as a sequence of 0x00BBGGRR values whatever the storage.
class Pixels {
public:
    static constexpr std::size_t kPaletteSize = 256;

    Pixels() = default;
    explicit Pixels(std::size_t n);  // n black pixels

    std::size_t size() const { return size_; }
    std::uint32_t operator[](std::size_t i) const { return wide_mode_ ? wide_[i] : palette_[narrow_[i]]; }
    void set(std::size_t i, std::uint32_t rgb) {
        if (!wide_mode_ && rgb != ink_rgb_) choose_ink(rgb);  // may switch to words
        if (wide_mode_) {
            wide_[i] = rgb;
        } else {
            narrow_[i] = ink_index_;
        }
    }
    // Every pixel rgb; the palette is left with that one colour.
    void fill(std::uint32_t rgb);

    // The storage, for the encoder and the screen: either indices() and
    // palette() (narrow), or words() (wide).
    bool wide() const { return wide_mode_; }
    const std::uint8_t* indices() const { return narrow_.data(); }
    const std::uint32_t* words() const { return wide_.data(); }
    const std::array<std::uint32_t, kPaletteSize>& palette() const { return palette_; }
    std::size_t colours() const { return used_; }  // palette entries in use (narrow)

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::uint32_t;
        const_iterator() = default;
        const_iterator(const Pixels* p, std::size_t i) : p_(p), i_(i) {}
        std::uint32_t operator*() const { return (*p_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const Pixels* p_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::uint32_t;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // Pixel by pixel, whatever the storage of either side.
    bool operator==(const Pixels& o) const;

private:
    void choose_ink(std::uint32_t rgb);
    void widen();

    std::size_t size_ = 0;
    bool wide_mode_ = false;
    bool dirty_ = false;  // narrow: some index may be non-zero
    std::vector<std::uint8_t, CanvasAllocator<std::uint8_t>> narrow_;
    std::vector<std::uint32_t, CanvasAllocator<std::uint32_t>> wide_;
    std::array<std::uint32_t, kPaletteSize> palette_{};  // [0] black
    std::size_t used_ = 1;
    std::uint32_t ink_rgb_ = 0;  // the colour set() last painted and its index
    std::uint8_t ink_index_ = 0;
};

struct Canvas {
    int width = 0;
    int height = 0;
    Pixels px;  // row by row, top row first

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * std::size_t(h)) {}  // black

    bool inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Paints one pixel; points outside the surface are clipped (dropped).
    void put(std::int64_t x, std::int64_t y, std::uint32_t rgb) {
        if (inside(x, y)) px.set(std::size_t(y) * std::size_t(width) + std::size_t(x), rgb);
    }
    // The pixel at (x, y), or 0 (black) outside the surface.
    std::uint32_t at(std::int64_t x, std::int64_t y) const {
        return inside(x, y) ? px[std::size_t(y) * std::size_t(width) + std::size_t(x)] : 0u;
    }
    void fill(std::uint32_t rgb) { px.fill(rgb); }
    // The n pixels of row y from column x on (all on the surface) as
    // 0x00BBGGRR words into out.
    void read_row(int x, int y, int n, std::uint32_t* out) const;
};

// A 1-pixel solid line from (x0, y0) to (x1, y1) in physical pixels, both end
// pixels painted (a point to itself paints one pixel). The pixels do not depend
// on the direction: a to b paints exactly the pixels of b to a.
void draw_line(Canvas& c, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               std::uint32_t rgb);

// The rectangle of the canvas from physical (x1, y1) to (x2, y2), both corners
// included (x1 <= x2, y1 <= y2). Pixels outside the surface are black.
struct Rect {
    std::int64_t x1, y1, x2, y2;
};

}  // namespace kit::detail
