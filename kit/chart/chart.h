// chart.h - the chart window: a pixel surface with a pen, a viewport origin,
// a drawing colour and a font, as the plotter routines draw on it.
//
// ChartOps is the set of operations the program uses; the drawing routines
// are handed the chart they draw on. The chart window (chart_window.cpp)
// implements it over an in-memory surface, shown on the screen when there is
// a display (window_registry.h opens one); OffscreenChart (offscreen_chart.h) over a surface of its own that
// no screen shows; tests implement it to record what the routines ask for.
//
// Coordinates: x to the right, y downwards. Physical pixel (0, 0) is the top
// left of the surface; logical points are relative to the viewport origin.
// Colours are 0x00BBGGRR (red in the low byte).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Point16 {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

class ChartOps {
public:
    virtual ~ChartOps() = default;

    // The colour clear() paints with; returns the previous one.
    virtual std::int32_t set_background(std::int32_t rgb) = 0;
    // Paints the whole surface in the background colour.
    virtual void clear() = 0;
    // The colour of later lines and texts; returns the previous one.
    virtual std::int32_t set_color(std::int32_t rgb) = 0;
    // Must precede select_font; returns the number of typefaces known, or a negative value.
    virtual std::int16_t init_fonts() = 0;
    // Option text such as "t'Times New Roman'h24w10"; returns a non-negative
    // value on success, -1 on failure (the previous font stays).
    virtual std::int16_t select_font(std::string_view options) = 0;
    // Moves the current position to the logical point; returns the previous one (logical).
    virtual Point16 move_to(std::int16_t x, std::int16_t y) = 0;
    // A 1-pixel line from the current position to the logical point, both end
    // pixels painted; the current position ends there. Returns non-zero.
    virtual std::int16_t line_to(std::int16_t x, std::int16_t y) = 0;
    // Glyphs only, in the drawing colour, the current position at the top-left
    // corner of the text cell; ends at the text's length or at a NUL. The
    // current position then moves right by the text's width.
    virtual void draw_text(std::string_view text) = 0;
    // draw_text for a text given as its characters (Unicode values) rather
    // than as bytes of the program's encoding: a name that need not be a text
    // of the locale (the command line's file names). Drawn as draw_text draws
    // the characters it decodes; ends at the text's length or at U+0000.
    virtual void draw_characters(std::u32string_view text) = 0;
    // How far right of the current position draw_characters(text) would
    // reach in the current font, drawing nothing: the further of where the
    // position would end and the right edge of the last column its glyphs
    // would paint (a glyph may overhang its advance). 0 for an empty text, without
    // a font, or on a chart that cannot measure (this default).
    virtual std::int64_t text_width(std::u32string_view text) {
        static_cast<void>(text);
        return 0;
    }
    // The physical pixel that logical (0, 0) denotes (absolute); returns the previous origin.
    virtual Point16 set_origin(std::int16_t x, std::int16_t y) = 0;
    // The logical rectangle with both corners included, as a BMP file; the
    // name is the program's own (trailing blanks dropped, drive mapped).
    // 0 on success, -1 if the file cannot be written.
    virtual std::int16_t save_image(std::string_view name, std::int32_t x1, std::int32_t y1,
                                    std::int32_t x2, std::int32_t y2) = 0;
    // The warnings of the fonts selected (a typeface not found, or drawn in
    // another) that arose since the last call, each once per chart (a chart
    // window: since it was made or reset) and in the order they arose, as phrases without "dezadari: " or "warning: "
    // in front; they are then forgotten. The chart writes none of them
    // itself: whoever runs the drawing tells them. A chart without such
    // warnings returns none.
    virtual std::vector<std::string> take_font_warnings() { return {}; }
};

}  // namespace kit
