// png.h - the chart as a PNG file: the pixels of the bitmap, lossless and small.
//
// The encoder writes the same rectangle as the BMP encoder (bmp.h), pixel for
// pixel, into a byte sink, so it fits write_file_atomically unchanged. A chart
// has four colours, so the rectangle is written as an indexed image whenever
// it holds at most 256 colours: a palette of the colours in the rectangle, in
// the order of the canvas's palette (or of their first appearance, row by row,
// for a canvas in 32-bit storage), and 1, 2, 4 or 8 bits per pixel, the fewest
// that hold the palette. A rectangle of more colours is written as 8-bit RGB.
//
// Indexed rows are written unfiltered (filters gain nothing on palette
// indices, as the PNG recommendation for palettes says): a chart of 1.8 MB as
// BMP is some 20 kB. On Linux (png_spng.cpp) they are compressed as zlib's
// run-length strategy compresses them, made for the chart's long runs of one
// colour, by the program's own deflater (png_deflate.h), in IDAT chunks of
// 8 kB, the file libspng writes of them; RGB rows go to libspng, with its
// adaptive filters and zlib's defaults;
// on Windows (png_wic.cpp) the system's encoder compresses as it does. The
// pixels are the same on both; the bytes need not be.
//
// Left out on purpose: reading PNG files, transparency, gamma and colour
// chunks (the colours are the program's own sRGB values as they stand),
// text chunks and time stamps (the same chart always gives the same bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmp.h"
#include "canvas.h"
#include "png_deflate.h"

namespace kit::detail {

// What an encoder keeps from one image to the next: the rows of an indexed
// image (some 150 kB for a chart), its zlib stream and the deflater's
// symbols. A batch's worker keeps one for all its files, so that no chart
// costs it an allocation of that size (which the allocator would map and
// unmap for every file). Used by one thread at a time.
struct PngBuffers {
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> stream;
    RunDeflate deflate;
};

// Writes the PNG file of the rectangle r of c (both corners included, as for
// encode_bmp; pixels outside the surface are black) into out. Returns false
// when out fails or the encoder cannot go on; reason then says why.
[[nodiscard]] bool encode_png(ByteSink& out, const Canvas& c, const Rect& r, std::string& reason,
                              PngBuffers& buffers);
[[nodiscard]] inline bool encode_png(ByteSink& out, const Canvas& c, const Rect& r, std::string& reason) {
    PngBuffers buffers;
    return encode_png(out, c, r, reason, buffers);
}

}  // namespace kit::detail
