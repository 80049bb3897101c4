// bmp.cpp - the BMP encoder (the file's writer is the platform's: platform_*.cpp, over file_sink.cpp).
#include "bmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kit::detail {

namespace {

// The two headers as data: field by field, little-endian, 54 bytes in all.
#pragma pack(push, 1)
struct BmpHeaders {
    // file header, 14 bytes
    char magic[2];                 // "BM"
    std::uint32_t file_size;       // the whole file
    std::uint16_t reserved1;       // 0
    std::uint16_t reserved2;       // 0
    std::uint32_t pixel_offset;    // 54: the rows follow the headers (no palette)
    // information header, 40 bytes
    std::uint32_t info_size;       // 40
    std::int32_t width;
    std::int32_t height;           // positive: the bottom row comes first
    std::uint16_t planes;          // 1
    std::uint16_t bits_per_pixel;  // 24
    std::uint32_t compression;     // 0: none
    std::uint32_t image_size;      // the padded rows
    std::int32_t x_pixels_per_m;   // 0
    std::int32_t y_pixels_per_m;   // 0
    std::uint32_t colors_used;     // 0
    std::uint32_t colors_important;  // 0
};
#pragma pack(pop)
static_assert(sizeof(BmpHeaders) == 54, "BMP headers are 14 + 40 bytes");

std::uint64_t row_bytes(std::int64_t width) { return (std::uint64_t(width) * 3u + 3u) & ~std::uint64_t(3); }

// 0x00BBGGRR to the word whose little-endian bytes are B, G, R, 0.
inline std::uint32_t to_bgr(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}
inline void put_word(unsigned char* p, std::uint32_t w) {
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

}  // namespace

std::uint64_t bmp_file_size(std::int64_t width, std::int64_t height) {
    return sizeof(BmpHeaders) + row_bytes(width) * std::uint64_t(height);
}

bool encode_bmp(ByteSink& out, const Canvas& c, const Rect& r) {
    const std::int64_t width = r.x2 - r.x1 + 1;
    const std::int64_t height = r.y2 - r.y1 + 1;
    BmpHeaders h{};
    h.magic[0] = 'B';
    h.magic[1] = 'M';
    h.file_size = std::uint32_t(bmp_file_size(width, height));
    h.pixel_offset = sizeof(BmpHeaders);
    h.info_size = 40;
    h.width = std::int32_t(width);
    h.height = std::int32_t(height);
    h.planes = 1;
    h.bits_per_pixel = 24;
    h.image_size = std::uint32_t(row_bytes(width) * std::uint64_t(height));
    if (!out.write(&h, sizeof h)) return false;

    // Four bytes are stored per pixel, three of them kept: the row has room
    // for the last pixel's fourth byte, which is zero, as the padding must be.
    const std::size_t row_size = std::size_t(row_bytes(width));
    std::vector<unsigned char> row(row_size + 4, 0);
    // The columns of the rectangle that lie on the surface; the rest is black.
    const std::int64_t in0 = std::max<std::int64_t>(r.x1, 0);
    const std::int64_t in1 = std::min<std::int64_t>(r.x2, std::int64_t(c.width) - 1);
    const std::size_t n = in0 <= in1 ? std::size_t(in1 - in0 + 1) : 0;
    // The file's B, G, R bytes of each palette colour (0x00BBGGRR), as the
    // little-endian word whose first three bytes they are.
    // And the 24 bytes of eight pixels of each colour: most of a chart's row
    // is runs of its background, copied eight pixels at a time.
    std::array<std::uint32_t, Pixels::kPaletteSize> bgr{};
    std::vector<std::array<unsigned char, 24>> eight(c.px.wide() ? 0 : c.px.colours());
    for (std::size_t k = 0; k < eight.size(); ++k) {
        bgr[k] = to_bgr(c.px.palette()[k]);
        for (int j = 0; j < 8; ++j) {
            eight[k][std::size_t(j) * 3 + 0] = static_cast<unsigned char>(bgr[k]);
            eight[k][std::size_t(j) * 3 + 1] = static_cast<unsigned char>(bgr[k] >> 8);
            eight[k][std::size_t(j) * 3 + 2] = static_cast<unsigned char>(bgr[k] >> 16);
        }
    }
    // A chart has many rows equal to the one below them (blank margins, the
    // maps' flat parts): such a row's indices are compared with the last
    // encoded row's, and its bytes, still in row, written again.
    const std::uint8_t* last_src = nullptr;
    for (std::int64_t y = r.y2; y >= r.y1; --y) {  // bottom row first
        const bool on_surface = y >= 0 && y < c.height && n > 0;
        if (on_surface && !c.px.wide()) {
            const std::uint8_t* src = c.px.indices() + std::size_t(y) * std::size_t(c.width) + std::size_t(in0);
            const bool same = last_src != nullptr && std::memcmp(src, last_src, n) == 0;
            last_src = src;
            if (same) {
                if (!out.write(row.data(), row_size)) return false;
                continue;
            }
        } else {
            last_src = nullptr;
        }
        if (!on_surface || std::int64_t(n) < width) std::memset(row.data(), 0, std::size_t(width) * 3);
        if (on_surface) {
            const std::size_t start = std::size_t(y) * std::size_t(c.width) + std::size_t(in0);
            unsigned char* p = row.data() + (in0 - r.x1) * 3;
            if (c.px.wide()) {
                const std::uint32_t* src = c.px.words() + start;
                for (std::size_t k = 0; k < n; ++k, p += 3) put_word(p, to_bgr(src[k]));
            } else {
                const std::uint8_t* src = c.px.indices() + start;
                // Eight pixels at a time while they are all of one colour;
                // the colour of the last such run is kept at hand.
                // (The run's 24 bytes are three words, kept in registers.)
                std::uint64_t run = 0;  // eight pixels of colour 0
                std::uint64_t b0, b1, b2;
                const auto take_run = [&](std::size_t colour) {
                    std::memcpy(&b0, eight[colour].data(), 8);
                    std::memcpy(&b1, eight[colour].data() + 8, 8);
                    std::memcpy(&b2, eight[colour].data() + 16, 8);
                };
                take_run(0);
                std::size_t k = 0;
                const std::size_t blocks_end = n & ~std::size_t(7);
                while (k != blocks_end) {
                    std::uint64_t w;
                    std::memcpy(&w, src + k, 8);
                    if (w != run) {
                        if (w != (w & 0xFFu) * 0x0101010101010101ull) {  // colours mixed: pixel by pixel
                            // All eight, each word's fourth byte overwritten by
                            // the next pixel (the row has room past its end).
                            for (int j = 0; j < 8; ++j) put_word(p + 3 * j, bgr[src[k + std::size_t(j)]]);
                            p += 24;
                            k += 8;
                            continue;
                        }
                        run = w;
                        take_run(w & 0xFFu);
                    }
                    std::memcpy(p, &b0, 8);
                    std::memcpy(p + 8, &b1, 8);
                    std::memcpy(p + 16, &b2, 8);
                    p += 24;
                    k += 8;
                }
                for (; k < n; ++k, p += 3) put_word(p, bgr[src[k]]);
            }
        }
        if (!out.write(row.data(), row_size)) return false;
    }
    return true;
}

}  // namespace kit::detail
