// window_registry.h - the chart windows on the screen's side: every window
// the program has open, and how a window of the dialogue saves its bitmap.
//
// open_chart_window() makes a chart window (chart_window.h) as large as the
// screen, or of the off-screen size when there is none, registers it, and
// wakes the screen's loop, which shows every registered window. Its
// save_image writes the program's own file name as a BMP (save_bitmap_file).
// The registry is the process's list of windows, as the screen is the
// process's: the dialogue has one, a batch none (its charts are off-screen,
// offscreen_chart.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "chart.h"
#include "chart_window.h"

namespace kit {

// Opens a new chart window titled "Unit <unit>", shown on the screen where
// there is one. It stays open until close_chart_window() or the end of the
// process (the dialogue's window stays to the end, for the user to look at).
ChartOps& open_chart_window(std::int16_t unit);

// Takes a window of open_chart_window() off the screen and frees it; the
// reference is dangling afterwards. Anything else is left alone.
void close_chart_window(ChartOps& window);

namespace detail {

// Every chart window open now, oldest first. The registry owns them; a
// caller's reference keeps a window alive while it reads it, even if it is
// closed meanwhile.
std::vector<std::shared_ptr<ChartWindow>> chart_windows();

// The save of a window of the dialogue (a SaveFunction): the rectangle of the
// canvas as a BMP file at the program's name (trailing blanks dropped, drive
// mapped by host_path), written whole or not at all, a stop signal during the
// write removing the temporary file. 0 when written; -1 when the name is
// refused or the file cannot be written, reported on standard error as
// "cannot write the bitmap file NAME: REASON".
std::int16_t save_bitmap_file(std::string_view name, const Canvas& canvas, const Rect& rect);

}  // namespace detail

}  // namespace kit
