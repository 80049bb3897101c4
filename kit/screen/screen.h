// screen.h - chart windows on the screen: a window per chart window, driven
// by the event loop on the start-up thread. One source per system: screen.cpp
// (SDL2, Linux), screen_win32.cpp (Win32, Windows).
//
// Linux: SDL2 is loaded (dlopen) only when a display is named (DISPLAY or
// WAYLAND_DISPLAY): linking it pulls in some fifty libraries, which would cost
// a headless run several milliseconds at start. Without a display, or when SDL
// cannot start, or when it starts only on a driver without a display server
// (its off-screen or dummy driver: a display named that does not answer),
// every function here is a no-op and the chart windows stay off screen, drawn
// exactly the same. What SDL writes on standard error while it starts is
// dropped in that case.
//
// Windows: headless where the process's window station is not interactive or
// no top-level window can be made (under Wine: no display to show it on).
//
// Left out on purpose: scaling or scrolling the surface (the window shows its
// top-left part 1:1 and may be made smaller, not larger), keyboard and mouse
// input.
#pragma once

#include <functional>
#include <string>

namespace kit::detail {

// Start-up thread, once, before the program's thread starts: opens the
// display (Linux: loads SDL2). False: headless (Linux: no display named, no
// SDL2, or no x11 or wayland driver came up; Windows: no desktop).
bool screen_open();

// The screen's size in pixels; false (and w, h unchanged) when headless.
bool screen_size(int& w, int& h);

// Any thread: a chart window was opened or its title changed; the loop shows it soon.
void screen_wake();

// Start-up thread: runs the event loop, showing every chart window as it is
// drawn, until done() is true (asked after every event and at least every
// 16 ms). Returns at once when headless.
void screen_run(const std::function<bool()>& done);

// Any thread but the loop's: waits until the loop has put on the screen every
// chart window opened and every pixel drawn before the call. False when no
// loop runs (headless, or the loop has ended).
bool screen_flush();

// The number of chart windows on the screen now (the user may have closed some).
int screen_windows_shown();

// Start-up thread, after screen_run: closes the windows and the display.
void screen_close();

// How the end of a run asks "Exit Window?".
enum class ExitAnswer {
    ASK_AT_CONSOLE,  // not asked here: the console asks (Linux)
    EXIT,            // Yes: the windows close and the run ends
    KEEP,            // No: the windows stay until the user closes them
};

// The program's thread, at the end of a run with a chart window on the
// screen and a console on standard input: asks in the system's own way
// ("Program Terminated with exit code " and status, a line break, "Exit
// Window?", Yes and No, No preselected) and waits for the answer; the user
// closing every chart window meanwhile answers Yes. Windows: a message box.
// Linux: ASK_AT_CONSOLE at once.
ExitAnswer screen_ask_exit(int status);

// The program's thread, in a run with a display and a console on standard
// input: shows the run's error report (already on standard error) in a box
// and waits until the user has read it, where the system reports errors so
// (Windows: a message box); nothing elsewhere (Linux).
void screen_show_error(const std::string& message);

}  // namespace kit::detail
