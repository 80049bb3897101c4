// image_decode_magick.cpp - image_decode.h by ImageMagick's convert, as a
// binary PPM (its header holds the size).
#include <cstdio>
#include <sstream>

#include "image_decode.h"
#include "kit_test_util.h"

namespace kittest {

// Runs convert through a shell and parses the PPM it prints on standard output: a text header,
// then raw samples. The lookup that image_decoder_missing tests for emptiness also supplies
// decode_image's command, so a test asks the former first.
std::string image_decoder_missing() {
    return tool("convert").empty() ? "ImageMagick is not installed (scripts/install-deps)" : "";
}

bool decode_image(const std::string& path, std::string& rgb, int& width, int& height, std::string& why) {
    int status = -1;
    const std::string ppm = run(tool("convert") + " '" + path + "' -depth 8 ppm:- 2>/dev/null", &status);
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    in >> magic >> width >> height >> max;
    if (status != 0 || magic != "P6" || max != 255 || width < 1 || height < 1) {
        why = "convert cannot read " + path;
        return false;
    }
    // tellg stands just after the maximum value: for the 11-byte header "P6\n2 1\n255\n" it gives
    // 10, so the pixels start at 11.
    const std::size_t at = std::size_t(in.tellg()) + 1;  // one white-space byte ends the header
    rgb = ppm.substr(at);
    if (rgb.size() != std::size_t(width) * std::size_t(height) * 3) {
        why = "convert gave a short image for " + path;
        return false;
    }
    return true;
}

void in_single_threaded_apartment(const std::function<void()>& f) { f(); }

}  // namespace kittest
