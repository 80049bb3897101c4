// bmp_read.h - reading back the bitmaps the program writes, for the tests:
// the little-endian words of a file's bytes, and a 24-bit BMP's pixels.
// Header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dztest {

// The little-endian 16- and 32-bit words at byte `at` of b (a std::string or
// a vector of bytes), which holds them.
template <class Bytes>
std::uint16_t le16(const Bytes& b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
template <class Bytes>
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// A bitmap's pixels as 0x00BBGGRR, the top row first.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // The pixels as R, G, B bytes, the top row first.
    std::string rgb() const {
        std::string bytes;
        bytes.reserve(px.size() * 3);
        for (const std::uint32_t p : px) bytes += {char(p & 0xFF), char(p >> 8 & 0xFF), char(p >> 16 & 0xFF)};
        return bytes;
    }
};

// The pixels of a 24-bit uncompressed BMP file, bottom row first, as the
// program writes it; false, with bm emptied, for anything else (a top-down
// file too) or a file shorter than its rows.
inline bool read_bmp(const std::string& b, Bitmap& bm) {
    bm = {};
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0 || le16(b, 28) != 24 || le32(b, 30) != 0) return false;
    const auto width = std::int32_t(le32(b, 18)), height = std::int32_t(le32(b, 22));
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4, start = le32(b, 10);
    if (width <= 0 || height <= 0 || start + stride * std::size_t(height) > b.size()) return false;
    bm.width = width;
    bm.height = height;
    bm.px.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::size_t row = start + stride * std::size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::size_t at = row + std::size_t(x) * 3;  // blue, green, red
            bm.px[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint32_t(std::uint8_t(b[at])) << 16 |
                                                                           std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
                                                                           std::uint32_t(std::uint8_t(b[at + 2]));
        }
    }
    return true;
}

}  // namespace dztest
