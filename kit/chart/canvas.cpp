// canvas.cpp - the canvas's memory, its palette storage, Bresenham lines.
#include "canvas.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform.h"

namespace kit::detail {

namespace {
constexpr std::size_t kLarge = std::size_t(1) << 20;  // from here on, pages from the system
}  // namespace

void* canvas_allocate(std::size_t bytes) {
    if (bytes < kLarge) {
        void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    void* p = platform::allocate_pages(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void canvas_free(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    if (bytes < kLarge) {
        std::free(p);
    } else {
        platform::free_pages(p, bytes);
    }
}

Pixels::Pixels(std::size_t n) : size_(n), narrow_(n) {}  // zero pages: every index 0, black

void Pixels::choose_ink(std::uint32_t rgb) {
    // Colours change a few times per chart, so a linear search is enough.
    for (std::size_t k = 0; k < used_; ++k) {
        if (palette_[k] == rgb) {
            ink_rgb_ = rgb;
            ink_index_ = static_cast<std::uint8_t>(k);
            dirty_ = dirty_ || k != 0;
            return;
        }
    }
    if (used_ < kPaletteSize) {
        palette_[used_] = rgb;
        ink_rgb_ = rgb;
        ink_index_ = static_cast<std::uint8_t>(used_++);
        dirty_ = true;
        return;
    }
    widen();  // a 257th colour
}

void Pixels::widen() {
    decltype(wide_) words(size_);
    for (std::size_t i = 0; i < size_; ++i) words[i] = palette_[narrow_[i]];
    wide_ = std::move(words);
    decltype(narrow_)().swap(narrow_);  // its memory goes back now
    wide_mode_ = true;
}

void Pixels::fill(std::uint32_t rgb) {
    if (wide_mode_) {
        // One colour in use again: back to bytes, on fresh zero pages.
        decltype(wide_)().swap(wide_);
        decltype(narrow_)(size_).swap(narrow_);
        wide_mode_ = false;
    } else if (dirty_) {
        std::memset(narrow_.data(), 0, size_);
    }
    // Every index is 0 now; the colour of index 0 is the fill's. A canvas
    // that was never painted is filled without touching its pages.
    dirty_ = false;
    palette_.fill(0);
    palette_[0] = rgb;
    used_ = 1;
    ink_rgb_ = rgb;
    ink_index_ = 0;
}

bool Pixels::operator==(const Pixels& o) const {
    if (size_ != o.size_) return false;
    for (std::size_t i = 0; i < size_; ++i)
        if ((*this)[i] != o[i]) return false;
    return true;
}

void Canvas::read_row(int x, int y, int n, std::uint32_t* out) const {
    const std::size_t start = std::size_t(y) * std::size_t(width) + std::size_t(x);
    if (px.wide()) {
        std::memcpy(out, px.words() + start, std::size_t(n) * 4);
        return;
    }
    const std::uint8_t* idx = px.indices() + start;
    const auto& pal = px.palette();
    for (int k = 0; k < n; ++k) out[k] = pal[idx[k]];
}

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
