// offscreen_chart.h - a chart surface that no screen shows: drawn exactly as
// a chart window is, and saved by its owner.
//
// OffscreenChart is a chart window (same start state, lines, fonts, origin
// and clipping) that is not registered with the screen and whose save_image
// writes nothing itself: it records the rectangle asked for, in physical
// pixels, and hands it to the owner's save function, if any, which encodes
// the canvas in whatever formats it wants. One run draws on one OffscreenChart
// at a time; charts of different runs may be drawn in different threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "canvas.h"
#include "chart.h"
#include "chart_window.h"

namespace kit {

class OffscreenChart final : public ChartOps {
public:
    // What save_image was asked for: the name as the program gave it and the
    // physical rectangle, both corners included, x1 <= x2 and y1 <= y2.
    struct Saved {
        std::string name;
        detail::Rect rect;
    };
    // The owner's save: gets the name, the canvas and the rectangle; its
    // result is save_image's (0 written, -1 not). It runs on the drawing thread.
    using SaveFunction = detail::SaveFunction;

    // A surface of width x height pixels; the default is the least the chart
    // needs (its pixels are those of any larger chart window within the chart).
    explicit OffscreenChart(SaveFunction save = {}, int width = detail::kMinWidth,
                            int height = detail::kMinHeight);

    std::int32_t set_background(std::int32_t rgb) override { return window_.set_background(rgb); }
    void clear() override { window_.clear(); }
    std::int32_t set_color(std::int32_t rgb) override { return window_.set_color(rgb); }
    std::int16_t init_fonts() override { return window_.init_fonts(); }
    std::int16_t select_font(std::string_view options) override { return window_.select_font(options); }
    Point16 move_to(std::int16_t x, std::int16_t y) override { return window_.move_to(x, y); }
    std::int16_t line_to(std::int16_t x, std::int16_t y) override { return window_.line_to(x, y); }
    void draw_text(std::string_view text) override { window_.draw_text(text); }
    void draw_characters(std::u32string_view text) override { window_.draw_characters(text); }
    std::int64_t text_width(std::u32string_view text) override { return window_.text_width(text); }
    Point16 set_origin(std::int16_t x, std::int16_t y) override { return window_.set_origin(x, y); }
    // Records the rectangle (the last call's is kept) and calls the save
    // function; 0 without one. A rectangle too large to save gives -1 and no call.
    std::int16_t save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2) override;
    std::vector<std::string> take_font_warnings() override { return window_.take_font_warnings(); }

    // Back to a new chart's state, the surface's memory kept, with another
    // save function (see ChartWindow::reset); the last rectangle is forgotten.
    void reset(SaveFunction save);
    // Drops the save function (a later save_image writes nothing).
    void reset_save() { save_ = {}; }

    // The pixels drawn so far; read them on the drawing thread, or after it.
    const detail::Canvas& canvas() const { return window_.canvas(); }
    // The last save_image's name and rectangle; nullopt before the first.
    const std::optional<Saved>& saved() const { return saved_; }

private:
    detail::ChartWindow window_;
    SaveFunction save_;
    std::optional<Saved> saved_;
};

}  // namespace kit
