// svg.h - the chart as vector graphics: a recording chart and the SVG writer.
//
// SvgRecorder is a ChartOps that forwards every call to the chart it wraps
// (the raster surface, which draws exactly what it draws without it) and
// keeps what the calls mean in physical pixels: the lines, pen-down strokes
// merged into polylines, and the texts with their cell, colour and font
// request. write_svg() turns such a recording into a standalone SVG 1.1
// document of one rectangle of the surface, in the surface's own pixel
// coordinates (the viewBox), one user unit per pixel.
//
// Nothing records unless a recorder is put between the drawing code and the
// raster surface: a run that writes no SVG never constructs one.
//
// Geometry, so that a 1:1 rendering lights the bitmap's pixels:
// - a line runs through pixel centres (x + 0.5, y + 0.5), 1 unit wide, with
//   square caps (the bitmap paints both end pixels) and round joins (no miter
//   spikes at the sharp turns of a contour); a line from a pixel to itself is
//   a 1 x 1 rect, as zero-length strokes are drawn by few renderers;
// - a text's origin is the cell's left edge on its baseline, ascent pixels
//   below the cell's top; the font size is the em that makes the face's cell
//   (Windows ascent plus descent) h pixels tall and a horizontal scale makes
//   its average character width w pixels, both from the metrics of the face
//   the chart window's font lookup chooses, exactly as the bitmap's glyphs are
//   sized (font.h, face_metrics). Without them Liberation Serif's are used;
// - the bitmap rounds each glyph's advance to whole pixels, so its text is
//   wider or narrower than the face's own advances at that size by a little
//   per character: the horizontal scale of each text is fitted so that the
//   face's advances add up to the bitmap's width, and textLength says
//   that width too, for renderers that draw with some other face. Blanks at
//   a text's ends become an offset of its origin instead of characters (a
//   renderer fitting "  5" to its length would stretch the 5 over them).
//
// Left out on purpose: fonts embedded in the document (the text stays text),
// raster images, scripts and external references of any kind; text layout of
// its own (the renderer shapes the characters, so glyph shapes and hinting
// differ from the bitmap's one-bit glyphs by a pixel or so).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bmp.h"
#include "chart.h"
#include "font.h"

namespace kit {

// A physical pixel of the surface.
struct Pixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Pixel&) const = default;
};

// What a recorder saw, since the last clear.
struct Recording {
    // A pen-down polyline: points[0] is where it starts, each later point is
    // the end of one drawn line. At least two points (a dot repeats its pixel).
    struct Stroke {
        std::uint32_t rgb = 0;  // 0x00BBGGRR
        std::vector<Pixel> points;
    };
    struct Text {
        Pixel cell;                // top-left corner of the text cell
        std::int32_t advance = 0;  // how far the surface moved the position (its width)
        std::uint32_t rgb = 0;
        detail::FontSpec font;     // the request in force (face, cell height, average width)
        // The characters drawn, as the surface draws them: draw_text's bytes
        // decoded as the chart window decodes them (platform::text_characters),
        // draw_characters' as they were given; a NUL and what follows dropped.
        std::u32string text;
    };
    // The colour of the last clear; none when the surface was never cleared
    // through the recorder (what lies under the drawing is then unknown).
    std::optional<std::uint32_t> background;
    std::vector<std::variant<Stroke, Text>> items;  // in drawing order
    // The last rectangle save_image was asked for, in physical pixels, corners
    // ordered; none before the first save.
    std::optional<detail::Rect> saved;
};

class SvgRecorder final : public ChartOps {
public:
    // Wraps target, which must outlive the recorder. Reads the target's
    // origin, position and colours back (each set and restored at once), so
    // the recorder may be put in front of a chart at any time; a font selected
    // before is not known, and texts drawn in it are not recorded.
    explicit SvgRecorder(ChartOps& target);

    std::int32_t set_background(std::int32_t rgb) override;
    void clear() override;
    std::int32_t set_color(std::int32_t rgb) override;
    std::int16_t init_fonts() override;
    std::int16_t select_font(std::string_view options) override;
    Point16 move_to(std::int16_t x, std::int16_t y) override;
    std::int16_t line_to(std::int16_t x, std::int16_t y) override;
    void draw_text(std::string_view text) override;
    void draw_characters(std::u32string_view text) override;
    std::int64_t text_width(std::u32string_view text) override { return target_.text_width(text); }
    Point16 set_origin(std::int16_t x, std::int16_t y) override;
    std::int16_t save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2) override;
    std::vector<std::string> take_font_warnings() override { return target_.take_font_warnings(); }

    const Recording& recording() const { return rec_; }

private:
    // Records the characters the target has just drawn, at the position
    // before it and with its advance; moves the position where the target left it.
    void record_text(std::u32string text);

    ChartOps& target_;
    Recording rec_;
    Pixel origin_;
    Pixel pos_;
    std::uint32_t color_ = 0;
    std::uint32_t background_ = 0;
    std::optional<detail::FontSpec> font_;
};

// The metrics of a face that size its text: the glyph backend's (font.h).
using detail::FaceMetrics;
using detail::face_metrics;

// write_svg(out, rec, r, reason): the SVG document of rectangle r (physical
// pixels, both corners included) of a recorded chart.
//   out     out  receives the document, UTF-8, one write
//   rec     in   what a recorder saw
//   r       in   x1 <= x2, y1 <= y2; the document is (x2-x1+1) x (y2-y1+1)
//                pixels, its viewBox r itself; what lies outside is clipped
//   reason  out  on failure, what went wrong
// Texts are their characters in UTF-8, XML-escaped; a control character,
// a surrogate or a non-character that XML cannot hold becomes U+FFFD. The
// output depends on nothing but the recording, r and the faces' metrics. Returns false when out fails.
bool write_svg(detail::ByteSink& out, const Recording& rec, const detail::Rect& r, std::string& reason);

// The same document as a string (write_svg writes it in one piece).
std::string svg_document(const Recording& rec, const detail::Rect& r);

// The document of rec's last saved rectangle, written to path whole or not at
// all (write_file_atomically). False, with reason, when nothing was saved yet
// or the file cannot be written.
bool save_svg(const std::string& path, const Recording& rec, std::string& reason);
// The same for rectangle r (physical pixels), whether or not it was saved.
bool save_svg(const std::string& path, const Recording& rec, const detail::Rect& r, std::string& reason);

}  // namespace kit
