// app.h - how the program is started and ended.
//
// run_program() sets the locale, brings up the window layer (an on-screen
// window when there is a display, an off-screen surface otherwise), runs the
// program's own flow on a second thread, waits for it, asks the end-of-run
// question where that makes sense, and returns the process's exit status.
#pragma once

namespace kit {

int run_program(void (*program)());

}  // namespace kit
