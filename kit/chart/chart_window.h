// chart_window.h - the chart window: its drawing state and what the window
// thread reads of it. Internal to the kit and its tests.
//
// A chart window holds the whole drawing state: the surface (canvas), the
// viewport origin, the current position (physical pixels), the drawing and
// background colours and the font. Every operation takes the window's lock, so
// each drawing call is serialised against the window thread that copies the
// surface to the screen. The fonts it has opened stay with it, glyphs and
// all, for as long as it lives (reset() keeps them): a window that draws one
// chart after another renders each glyph once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "chart.h"
#include "font.h"

namespace kit::detail {

// The size of a new chart window's surface where there is no screen: larger
// than the 1001 x 631 pixels the chart needs, and the size of a common screen.
inline constexpr int kOffscreenWidth = 1280;
inline constexpr int kOffscreenHeight = 1024;
// The least surface the chart needs, whatever the screen.
inline constexpr int kMinWidth = 1001;
inline constexpr int kMinHeight = 631;

struct Point32 {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point32&) const = default;
};

// What a chart's save_image hands to its owner: the name as the program gave
// it, the canvas and the physical rectangle asked for, both corners
// included, x1 <= x2 and y1 <= y2. Its result is save_image's (0 written,
// -1 not). It runs on the drawing thread, the window's lock held.
using SaveFunction =
    std::function<std::int16_t(std::string_view name, const Canvas& canvas, const Rect& rect)>;

class ChartWindow final : public ChartOps {
public:
    // save is what save_image does with the rectangle (without one it writes
    // nothing and succeeds); the screen's windows save the dialogue's bitmap
    // (window_registry.h).
    ChartWindow(std::int16_t unit, int width, int height, SaveFunction save = {});

    std::int32_t set_background(std::int32_t rgb) override;
    void clear() override;
    std::int32_t set_color(std::int32_t rgb) override;
    std::int16_t init_fonts() override;
    std::int16_t select_font(std::string_view options) override;
    Point16 move_to(std::int16_t x, std::int16_t y) override;
    std::int16_t line_to(std::int16_t x, std::int16_t y) override;
    void draw_text(std::string_view text) override;
    void draw_characters(std::u32string_view text) override;
    std::int64_t text_width(std::u32string_view text) override;
    Point16 set_origin(std::int16_t x, std::int16_t y) override;
    std::int16_t save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2) override;
    std::vector<std::string> take_font_warnings() override;

    // Read by the window thread and by tests; hold lock() while reading.
    std::mutex& lock() { return m_; }
    const Canvas& canvas() const { return canvas_; }
    std::uint64_t generation() const { return generation_; }  // grows with every change of pixels or title
    const std::string& title() const { return title_; }
    Point32 position() const { return pos_; }  // physical pixels
    Point32 origin() const { return origin_; }
    std::shared_ptr<const Font> font() const { return font_; }  // the font selected; nullptr when none

    void set_title(std::string title);

    // For a window no other thread ever reads (an off-screen chart, drawn and
    // saved by the one thread that owns it): its calls then skip the lock,
    // which costs a batch a pair of atomic operations per line drawn. Set it
    // before the window is shared, if ever; the screen's windows never set it.
    void set_single_thread() { single_thread_ = true; }

    // Back to the state of a new window of the same size (black, white
    // drawing colour, black background, no font, origin (0, 0), the position
    // at the centre, no font warning told yet), keeping the surface's memory
    // and the fonts opened: a batch draws one chart after another on one
    // window without mapping a new surface or rendering a glyph again.
    void reset();

    // The physical rectangle of save_image's logical corners (both included,
    // either way round), or nullopt with the reason when it is too large to save.
    std::optional<Rect> image_rect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                   std::string& reason);

private:
    // The lock of one call: m_, unless the window is single-threaded.
    std::unique_lock<std::mutex> hold() {
        return single_thread_ ? std::unique_lock<std::mutex>() : std::unique_lock<std::mutex>(m_);
    }

    SaveFunction save_;
    std::mutex m_;
    bool single_thread_ = false;
    Canvas canvas_;
    std::string title_;
    std::uint64_t generation_ = 0;
    Point32 origin_{};
    Point32 pos_{};
    std::uint32_t color_ = 0xFFFFFFu;
    std::uint32_t background_ = 0x000000u;
    bool fonts_initialised_ = false;
    std::shared_ptr<Font> font_;
    // Each font this window has opened (or failed to), with its warning,
    // told again at every selection as open_font tells it.
    struct KeptFont {
        FontSpec request;
        std::shared_ptr<Font> font;
        std::string warning;
    };
    std::vector<KeptFont> fonts_;
    std::vector<std::string> warned_;   // every font warning since the window was made or reset
    std::size_t warnings_taken_ = 0;    // how many of them take_font_warnings has handed out
};

}  // namespace kit::detail
