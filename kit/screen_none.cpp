// screen_none.cpp - the screen of a build without a window layer (the Windows
// build until its Win32 window exists): always headless, so every chart
// window stays off screen, drawn exactly the same.
#include "screen.h"

namespace kit::detail {

bool screen_open() { return false; }

bool screen_size(int&, int&) { return false; }

void screen_wake() {}

void screen_run(const std::function<bool()>&) {}

bool screen_flush() { return false; }

int screen_windows_shown() { return 0; }

void screen_close() {}

}  // namespace kit::detail
