// png_rows.h - the rows of the PNG image of a rectangle, whichever encoder
// writes them (png.h): the choice of an indexed or an RGB image, the palette
// and the bits per pixel, and each row in the layout of the PNG file.
//
// A rectangle of at most 256 colours is indexed: its palette holds the
// colours in the rectangle, in the order of the canvas's palette (or of their
// first appearance, row by row, for a canvas in 32-bit storage), with black
// for pixels off the surface; 1, 2, 4 or 8 bits per pixel, the fewest that
// hold the palette. A rectangle of more colours is RGB, 8 bits per channel.
//
// A chart is mostly runs of one colour and rows equal to the one above them:
// the palette scan skips a row equal to the last one it read and every eight
// pixels equal to the eight before, and stops once it has met every colour in
// use on the canvas; the rows are packed eight pixels at a time, and image()
// copies a row equal to the one above.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bmp.h"
#include "canvas.h"

namespace kit::detail {

class PngRows {
public:
    // Whether a PNG image can hold the rectangle r: 1 to 2^31 - 1 pixels a
    // side; reason says why not.
    static bool fits(const Rect& r, std::string& reason);

    // The rectangle r of c, which fits: both corners included, r.x1 <= r.x2,
    // r.y1 <= r.y2.
    PngRows(const Canvas& c, const Rect& r);

    std::uint32_t width() const { return std::uint32_t(width_); }
    std::uint32_t height() const { return std::uint32_t(r_.y2 - r_.y1 + 1); }

    bool indexed() const { return indexed_; }
    // The palette of an indexed image, 0x00BBGGRR, at most 256 entries.
    const std::vector<std::uint32_t>& palette() const { return colours_; }
    // Bits per pixel of an indexed image (1, 2, 4 or 8), or per channel of RGB (8).
    unsigned depth() const { return depth_; }
    std::size_t row_bytes() const { return row_bytes_; }

    // Row y of the rectangle (r.y1 <= y <= r.y2) into out, row_bytes() long:
    // palette indices packed from the most significant bit (a partial last
    // byte padded with 0), or R, G, B bytes.
    void row(std::int64_t y, std::uint8_t* out);

    // Every row, top first, each after its filter type byte 0 (none): the
    // data an indexed image compresses, height() * (row_bytes() + 1) bytes
    // into out.
    void image(std::uint8_t* out);

private:
    bool collect_palette();
    bool add(std::uint32_t rgb);
    void indexed_row(std::int64_t y, std::uint8_t* out) const;
    template <unsigned D>
    void indexed_row(std::int64_t y, std::uint8_t* out) const;
    // Whether row y has pixels on the surface (a row off it is all black).
    bool on_surface(std::int64_t y) const { return n_ > 0 && y >= 0 && y < c_.height; }
    // Whether row y (> r.y1) of the rectangle has the pixels of row y - 1.
    bool same_as_row_above(std::int64_t y) const;

    const Canvas& c_;
    Rect r_;
    std::size_t width_;
    // The columns of the rectangle that lie on the surface (in0_..in1_) and
    // their count n_; the rest of a row, and every row off it, is black.
    std::int64_t in0_, in1_;
    std::size_t n_;
    bool indexed_ = false;
    unsigned depth_ = 8;
    std::size_t row_bytes_ = 0;
    // For a canvas in byte storage, remap_ turns a canvas index into a
    // palette index; for one in word storage, lookup_ maps each colour.
    // black_ is the palette index of the pixels off the surface.
    std::vector<std::uint32_t> colours_;
    std::array<std::uint8_t, Pixels::kPaletteSize> remap_{};
    std::unordered_map<std::uint32_t, std::uint8_t> lookup_;
    std::uint8_t black_ = 0;
    bool identity_ = false;  // remap_ leaves every index of the canvas as it is
    // The packed bytes (depth_ of them) of eight pixels of each palette index.
    std::array<std::array<std::uint8_t, 8>, Pixels::kPaletteSize> eight_{};
    std::vector<std::uint32_t> words_;   // one row's colours (RGB)
};

}  // namespace kit::detail
