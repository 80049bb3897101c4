// chart_window.cpp - the chart window: drawing state, lines, text, the saved rectangle.
//
// A new window is black with a white drawing colour, a black background
// colour, no font, the viewport origin at (0, 0) and the current position at
// the centre of the surface. Logical points land on origin + point; the current
// position is kept in physical pixels, so moving the origin leaves it alone.
//
// Left out on purpose: scrolling, other drawing primitives, reading pixels
// back through the program's interface.
#include "chart_window.h"

#include <algorithm>
#include <string>

#include "platform.h"
#include "precision.h"

namespace kit {

namespace detail {

namespace {

// Logical 16-bit coordinates of a physical point (the low 16 bits, as a
// 2-byte integer assignment gives them).
Point16 to_logical(Point32 physical, Point32 origin) {
    return {dz::low16(physical.x - origin.x), dz::low16(physical.y - origin.y)};
}

// The largest bitmap side save image accepts: the logical coordinates are
// 16-bit, so no meaningful rectangle is wider; anything larger is refused
// rather than turned into a file of gigabytes.
constexpr std::int64_t kMaxImageSide = 65536;

}  // namespace

ChartWindow::ChartWindow(std::int16_t unit, int width, int height, SaveFunction save)
    : save_(std::move(save)), canvas_(width, height), title_("Unit " + std::to_string(unit)),
      pos_{width / 2, height / 2} {}

std::int32_t ChartWindow::set_background(std::int32_t rgb) {
    const auto lock = hold();
    const auto previous = std::int32_t(background_);
    background_ = std::uint32_t(rgb) & 0xFFFFFFu;
    return previous;
}

void ChartWindow::clear() {
    const auto lock = hold();
    canvas_.fill(background_);
    ++generation_;
}

std::int32_t ChartWindow::set_color(std::int32_t rgb) {
    const auto lock = hold();
    const auto previous = std::int32_t(color_);
    color_ = std::uint32_t(rgb) & 0xFFFFFFu;  // the top byte is not part of the colour
    return previous;
}

std::int16_t ChartWindow::init_fonts() {
    const auto lock = hold();
    if (!fonts_ready()) return -1;
    fonts_initialised_ = true;
    return 1;
}

std::int16_t ChartWindow::select_font(std::string_view options) {
    const auto lock = hold();
    if (!fonts_initialised_) return -1;
    const std::optional<FontSpec> request = parse_font_options(options);
    if (!request) return -1;
    auto kept = std::find_if(fonts_.begin(), fonts_.end(), [&](const KeptFont& k) { return k.request == *request; });
    if (kept == fonts_.end()) {
        KeptFont made{*request, nullptr, {}};
        made.font = open_font(*request, made.warning);
        fonts_.push_back(std::move(made));
        kept = fonts_.end() - 1;
    }
    const std::string& warning = kept->warning;
    if (!warning.empty() && std::find(warned_.begin(), warned_.end(), warning) == warned_.end())
        warned_.push_back(warning);
    if (!kept->font) return -1;  // the previous font stays
    font_ = kept->font;
    return 0;
}

Point16 ChartWindow::move_to(std::int16_t x, std::int16_t y) {
    const auto lock = hold();
    const Point16 previous = to_logical(pos_, origin_);
    pos_ = {origin_.x + x, origin_.y + y};
    return previous;
}

std::int16_t ChartWindow::line_to(std::int16_t x, std::int16_t y) {
    const auto lock = hold();
    const Point32 to{origin_.x + x, origin_.y + y};
    draw_line(canvas_, pos_.x, pos_.y, to.x, to.y, color_);
    pos_ = to;
    ++generation_;
    return 1;
}

void ChartWindow::draw_text(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // The characters of the bytes before any NUL, none of them U+0000.
    draw_characters(platform::text_characters(text));
}

void ChartWindow::draw_characters(std::u32string_view text) {
    const auto lock = hold();
    if (const auto nul = text.find(U'\0'); nul != std::u32string_view::npos) text = text.substr(0, nul);
    if (!font_ || text.empty()) return;  // no font: nothing drawn, the position stays
    // The current position is the top-left corner of the text cell; each
    // glyph hangs from the baseline, ascent() pixels below it.
    const std::int64_t baseline = std::int64_t(pos_.y) + font_->ascent();
    std::int64_t pen = pos_.x;
    for (const char32_t ch : text) {
        const Glyph& g = font_->glyph(ch);
        const std::int64_t gx = pen + g.left;
        const std::int64_t gy = baseline - g.top;
        for (int r = 0; r < g.rows; ++r) {
            const std::uint8_t* bits = g.bits.data() + std::size_t(r) * std::size_t(g.width);
            for (int c = 0; c < g.width; ++c)
                if (bits[c] != 0) canvas_.put(gx + c, gy + r, color_);  // the background stays
        }
        pen += g.advance;
    }
    // The position is kept in 32 bits; a text that runs past them wraps as the
    // logical coordinates do.
    pos_.x = std::int32_t(std::uint32_t(pen));
    ++generation_;
}

std::int64_t ChartWindow::text_width(std::u32string_view text) {
    const auto lock = hold();
    if (const auto nul = text.find(U'\0'); nul != std::u32string_view::npos) text = text.substr(0, nul);
    if (!font_) return 0;
    // As draw_characters places the glyphs, from a pen at 0.
    std::int64_t pen = 0;
    std::int64_t right = 0;
    for (const char32_t ch : text) {
        const Glyph& g = font_->glyph(ch);
        if (g.width > 0 && g.rows > 0) right = std::max(right, pen + g.left + g.width);
        pen += g.advance;
    }
    return std::max(right, pen);
}

Point16 ChartWindow::set_origin(std::int16_t x, std::int16_t y) {
    const auto lock = hold();
    const Point16 previous{dz::low16(origin_.x), dz::low16(origin_.y)};
    origin_ = {x, y};
    return previous;
}

std::int16_t ChartWindow::save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                     std::int32_t y2) {
    std::string reason;
    const std::optional<Rect> rect = image_rect(x1, y1, x2, y2, reason);
    if (!rect) return -1;
    const auto lock = hold();
    return save_ ? save_(name, canvas_, *rect) : 0;
}

std::optional<Rect> ChartWindow::image_rect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                            std::string& reason) {
    const auto lock = hold();
    // The rectangle includes both corners, whichever way round they are given.
    Rect r{std::int64_t(origin_.x) + std::min(x1, x2), std::int64_t(origin_.y) + std::min(y1, y2),
           std::int64_t(origin_.x) + std::max(x1, x2), std::int64_t(origin_.y) + std::max(y1, y2)};
    if (r.x2 - r.x1 + 1 > kMaxImageSide || r.y2 - r.y1 + 1 > kMaxImageSide) {
        reason = "the rectangle is larger than " + std::to_string(kMaxImageSide) + " pixels a side";
        return std::nullopt;
    }
    return r;
}

void ChartWindow::reset() {
    const auto lock = hold();
    canvas_.fill(0x000000u);
    ++generation_;
    origin_ = {};
    pos_ = {canvas_.width / 2, canvas_.height / 2};
    color_ = 0xFFFFFFu;
    background_ = 0x000000u;
    fonts_initialised_ = false;
    font_.reset();
    warned_.clear();
    warnings_taken_ = 0;
}

std::vector<std::string> ChartWindow::take_font_warnings() {
    const auto lock = hold();
    std::vector<std::string> told(warned_.begin() + std::ptrdiff_t(warnings_taken_), warned_.end());
    warnings_taken_ = warned_.size();
    return told;
}

void ChartWindow::set_title(std::string title) {
    const auto lock = hold();
    title_ = std::move(title);
    ++generation_;
}

}  // namespace detail

}  // namespace kit
