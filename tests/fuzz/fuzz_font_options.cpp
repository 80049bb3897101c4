// fuzz_font_options.cpp - the select-font option parser on any text.
//
// Properties: no sanitizer report, no hang; a parsed font has a non-empty
// typeface without an apostrophe, a height in 1..kMaxFontPixels and a width
// in 0..kMaxFontPixels; and the options written back in their plain form
// ("t'face'h<n>w<n>") parse to the same font.
#include <string>
#include <string_view>

#include "font.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kit::detail::kMaxFontPixels;
    const std::string_view options(reinterpret_cast<const char*>(data), size);
    const auto spec = kit::detail::parse_font_options(options);
    if (!spec) return 0;
    fuzz::check(!spec->face.empty(), "a typeface is named");
    fuzz::check(spec->face.find('\'') == std::string::npos, "the typeface holds no apostrophe");
    fuzz::check(spec->height >= 1 && spec->height <= kMaxFontPixels, "the height lies in range");
    fuzz::check(spec->width >= 0 && spec->width <= kMaxFontPixels, "the width lies in range");
    const std::string plain =
        "t'" + spec->face + "'h" + std::to_string(spec->height) + "w" + std::to_string(spec->width);
    const auto again = kit::detail::parse_font_options(plain);
    fuzz::check(again.has_value() && *again == *spec, "the plain form parses to the same font");
    return 0;
}
