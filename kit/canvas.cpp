// canvas.cpp - Bresenham lines on the canvas.
#include "canvas.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kit::detail {

namespace {
constexpr std::size_t kLarge = std::size_t(1) << 20;  // from here on, pages from the system
constexpr std::size_t kPage = 4096;
std::size_t rounded(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }
}  // namespace

void* canvas_allocate(std::size_t bytes) {
    if (bytes < kLarge) {
        void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    void* p = ::mmap(nullptr, rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // No MADV_HUGEPAGE: measured here, the kernel's compaction for a huge
    // page now and then stalls the first clear by some 20 ms.
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void canvas_free(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    if (bytes < kLarge) {
        std::free(p);
    } else {
        ::munmap(p, rounded(bytes));
    }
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
