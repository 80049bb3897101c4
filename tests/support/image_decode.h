// image_decode.h - reading an image file (BMP or PNG) back into its pixels,
// for the encoders' tests, by a decoder that is not ours: ImageMagick on
// Linux (image_decode_magick.cpp), the Windows Imaging Component on Windows
// (image_decode_wic.cpp).
#pragma once

#include <functional>
#include <string>

namespace kittest {

// Why this machine cannot decode images (a test then skips), or "" when it can.
std::string image_decoder_missing();

// The pixels of the image file at path as R, G, B bytes, the top row first,
// and its size; false when it cannot be read, with why saying so.
bool decode_image(const std::string& path, std::string& rgb, int& width, int& height, std::string& why);

// Runs f on the calling thread inside a single-threaded COM apartment, as a
// thread that owns windows has on Windows; elsewhere simply runs f.
void in_single_threaded_apartment(const std::function<void()>& f);

}  // namespace kittest
