// bmp.h - the bitmap file of the chart: a Windows BMP, written whole or not at all.
//
// The encoder writes a 24-bit BMP (14-byte file header, 40-byte information
// header with a positive height so the bottom row comes first, rows padded to
// a multiple of 4 bytes, no palette) into a byte sink. 24 bits hold every
// colour of the chart exactly, whatever colours it uses.
//
// The file is written through the atomic write of files.h, whole or not at all.
//
// Left out on purpose: reading bitmaps, palettes, compression.
#pragma once

#include <cstdint>

#include "canvas.h"
#include "files.h"

namespace kit::detail {

// Size in bytes of the BMP file of a width x height image (24 bits per pixel).
std::uint64_t bmp_file_size(std::int64_t width, std::int64_t height);

// Writes the BMP file of the rectangle r of c into out. Returns false as soon
// as out fails (what was written is then incomplete).
bool encode_bmp(ByteSink& out, const Canvas& c, const Rect& r);

}  // namespace kit::detail
