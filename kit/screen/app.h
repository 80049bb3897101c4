// app.h - how the program is started and ended.
//
// run_program() sets the locale's character set (LC_CTYPE alone: numbers
// keep the C locale's point) and brings up the window layer: an on-screen
// window layer when a display is named and SDL2 can open it, an off-screen one
// otherwise. On a screen it runs the program's own flow (dialogue, computing,
// drawing) on a second thread while the start-up thread runs the window event
// loop, then ends the run: where a chart window is on the screen its title
// gains "Finished", and where standard input is a terminal the run asks "Exit
// Window?" (No by default; No keeps the window until the user closes it): at
// the console on Linux, in a message box on Windows (screen.h). Headless the
// start-up thread runs the flow itself, with no second thread. A headless or
// scripted run asks nothing and ends at once.
// program returns the run's exit status; a RunAborted it throws is reported
// (one line on standard error) and gives its status. Returns the process's
// exit status. Closed standard files at the start and a write error on
// standard output at the end are handled as standard_files.h says.
#pragma once

namespace kit {

int run_program(int (*program)());

}  // namespace kit
