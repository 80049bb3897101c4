// font.h - fonts of the chart window: the option text, the typeface, the
// glyphs, and the face's metrics for vector text. Backend-neutral: the glyphs
// come from FreeType on Linux (font_freetype.cpp, which says how a typeface is
// found there: font_freetype.h) and from GDI on Windows (font_gdi.cpp).
//
// Select font's option text names a typeface t'name', a cell height h<n> and an
// average character width w<n> in pixels. The typeface is found by name; its
// glyphs are rendered one bit per pixel (no anti-aliasing) and kept, so a
// glyph drawn 600 times is rendered once.
//
// Sizing: the cell height (the font's ascent plus descent, the OS/2 table's
// Windows metrics where there is one) is scaled to h pixels; the glyphs are
// scaled horizontally, on their own, so that the font's average character
// width (OS/2 xAvgCharWidth) is w pixels. The baseline lies ascent() pixels
// below the top of the cell.
//
// Characters: the chart window decodes its texts in the locale's encoding and
// asks for each character by its Unicode value. A character the typeface does
// not have (Japanese, for instance, which Times New Roman lacks) is drawn from
// another face that has it, at the same pixel size; where there is none, the
// typeface's own missing-glyph box stands for it.
//
// Left out on purpose: kerning, bold and italic options.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::detail {

// What an option text asks for.
struct FontSpec {
    std::string face;  // the typeface's family name
    int height = 0;    // cell height in pixels, 1..kMaxFontPixels
    int width = 0;     // average character width in pixels, 0 = the face's own proportions
    bool operator==(const FontSpec&) const = default;
};

inline constexpr int kMaxFontPixels = 1000;

// Parses a select-font option text. Grammar (letters in either case, blanks
// between options ignored, a later option of the same letter wins):
//     options := { "t" "'" name "'" | "h" digits | "w" digits | " " }
// name is one or more characters other than "'"; t and h must be present;
// h is 1..kMaxFontPixels, w is 0..kMaxFontPixels. Anything else: nullopt.
std::optional<FontSpec> parse_font_options(std::string_view options);

// The warning of open_font about the typeface face: typeface "face" what
// (what says what became of it, e.g. "not found; text in it is not drawn").
std::string typeface_warning(std::string_view face, std::string_view what);

// One glyph, one byte per pixel (0 or 1), rows top first.
struct Glyph {
    int left = 0;     // from the pen to the bitmap's left column
    int top = 0;      // from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    int advance = 0;  // pen advance in whole pixels
    std::vector<std::uint8_t> bits;
};

// A typeface at one cell size and the glyphs rendered of it, each once: a
// chart keeps the fonts it opens from one page to the next (chart_window.h),
// so their glyphs are rendered once per chart, not once per page. glyph() may
// be called from several threads at once (a glyph is rendered under the font
// library's lock, which every font of a process shares).
class Font {
public:
    virtual ~Font() = default;
    virtual int height() const = 0;  // cell height h in pixels
    virtual int ascent() const = 0;  // from the cell's top to the baseline
    // The glyph of the character of Unicode value c (see the file comment for
    // one the typeface lacks; otherwise an empty glyph).
    virtual const Glyph& glyph(char32_t c) = 0;
};

// Start-up work, called once from the start-up thread: when the program's
// typeface is not among the known files, fontconfig begins loading on a
// background thread so that it overlaps the dialogue and the analysis.
void prepare_fonts();

// Start-up thread, while the program's thread reads and computes: starts
// FreeType, opens the program's typeface and lets the auto-hinter analyse it,
// so that the first text drawn does not wait for that. Does nothing once a
// font is in use.
void warm_fonts();

// Ready to render: FreeType has started. False when text cannot be drawn at all.
bool fonts_ready();

// open_font(request, warning): the font asked for by request, a new one on
// each call (its glyphs its own; the typeface's file is opened once per
// process); nullptr when its typeface cannot be found or loaded.
//   warning  out  what the user should be told about the font, as a phrase
//                 such as: typeface "Arial" not found; text in it is not
//                 drawn; empty when there is nothing to tell. Given on every
//                 call for the request, not once: whoever draws decides how
//                 often to tell it (nothing is written here).
std::shared_ptr<Font> open_font(const FontSpec& request, std::string& warning);

// The metrics of a face that size its text, in font units: what a writer of
// vector text (the SVG) needs to place it as the glyphs are placed.
struct FaceMetrics {
    double units_per_em = 2048;
    double ascent = 1825;         // the cell's ascent, as open_font sizes the cell
    double descent = 443;         // the cell's descent, positive downwards
    double average_width = 1163;  // the face's average character width; 0 when it has none
    // The advance of each character U+0000..U+00FF (a character the face
    // lacks: its missing glyph's); empty when they cannot be had.
    std::vector<std::uint16_t> advances;
};
// The defaults above are Liberation Serif's cell and average width (without
// its advances): the face Linux draws Times New Roman with, for a face whose
// metrics cannot be had.

// The metrics of the face open_font finds for family; none when it finds no
// face or cannot read its metrics. Any thread.
std::optional<FaceMetrics> face_metrics(const std::string& family);

}  // namespace kit::detail
