// offscreen_chart.cpp - the chart surface no screen shows.
#include "offscreen_chart.h"

#include <utility>

namespace kit {

// Sets up the window that does the drawing; the code below resets it and turns a save request into
// a recorded rectangle and a call to the owner's function.
OffscreenChart::OffscreenChart(SaveFunction save, int width, int height)
    : window_(0, width, height), save_(std::move(save)) {
    window_.set_single_thread();  // no screen thread reads this window
}

void OffscreenChart::reset(SaveFunction save) {
    window_.reset();
    save_ = std::move(save);
    saved_.reset();
}

std::int16_t OffscreenChart::save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                        std::int32_t y2) {
    std::string reason;
    const std::optional<detail::Rect> rect = window_.image_rect(x1, y1, x2, y2, reason);
    // A refused rectangle leaves saved_ as it was, and reason is dropped.
    if (!rect) return -1;
    // Recorded before the save function runs, so saved() holds this request even if that call
    // returns -1.
    saved_ = Saved{std::string(name), *rect};
    return save_ ? save_(name, window_.canvas(), *rect) : 0;
}

}  // namespace kit
