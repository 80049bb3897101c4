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
    const auto parsed = kit::detail::parse_font_options(options);
    if (!parsed) return 0;
    fuzz::check(!parsed->face.empty(), "a typeface is named");
    fuzz::check(parsed->face.find('\'') == std::string::npos, "the typeface holds no apostrophe");
    fuzz::check(parsed->height >= 1 && parsed->height <= kMaxFontPixels, "the height lies in range");
    fuzz::check(parsed->width >= 0 && parsed->width <= kMaxFontPixels, "the width lies in range");
    const std::string plain =
        "t'" + parsed->face + "'h" + std::to_string(parsed->height) + "w" + std::to_string(parsed->width);
    const auto again = kit::detail::parse_font_options(plain);
    fuzz::check(again.has_value() && *again == *parsed, "the plain form parses to the same font");
    return 0;
}
