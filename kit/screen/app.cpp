// app.cpp - start and stop: on a screen the start-up thread runs the window
// event loop and a second thread runs the program, then the end-of-run
// question; headless the start-up thread runs the program itself.
//
// The program's flow is started once the window layer exists, so that a
// chart window it opens is sized to the screen. The program itself takes no
// locks and starts no threads; each chart window serialises its drawing calls
// against the loop with its own lock (chart_window.h).
#include "app.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include "chart_window.h"
#include "font.h"
#include "platform.h"
#include "runtime.h"
#include "screen.h"
#include "standard_files.h"
#include "window_registry.h"

namespace kit {

namespace {

// Reads the answer to "Exit Window?" from the terminal, one line. True for
// Yes (a line starting with y or Y), false for No, the default (an empty
// line, anything else, the end of input). Also true when the user closes the
// last window meanwhile: there is nothing left to keep open.
bool exit_window_answer() {
    std::string line;
    while (true) {
        if (detail::screen_windows_shown() == 0) return true;
        if (!platform::wait_for_input(100)) continue;
        char c = 0;
        int err = 0;
        const long n = platform::read(platform::standard_input(), &c, 1, err);
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    for (const char c : line) {
        if (c == ' ' || c == '\t') continue;
        return c == 'y' || c == 'Y';
    }
    return false;
}

}  // namespace

int run_program(int (*program)()) {
    open_closed_standard_files();
    // Only the character set comes from the environment: the console's
    // numbers keep their point whatever the locale says.
    std::setlocale(LC_CTYPE, "");
    detail::prepare_fonts();
    const bool on_screen = detail::screen_open();
    // Headless there is no loop to serve: the program runs here, with no
    // thread to start and no font warm-up to overlap (the first text drawn
    // opens the typeface, and its glyphs come out the same).
    if (!on_screen) {
        int status = 0;
        try {
            status = program();
        } catch (const RunAborted& end) {
            report(end.message);
            status = end.status;
        }
        if (finish_standard_output() != 0 && status == 0) status = 1;
        detail::screen_close();
        return status;
    }

    std::atomic<bool> flow_done{false};
    std::atomic<bool> keep_open{false};
    int status = 0;
    std::thread flow([&] {
        try {
            status = program();
        } catch (const RunAborted& end) {
            report(end.message);
            // At a console on a desktop the report is shown in a box as well,
            // where the system reports errors so (screen.h).
            if (platform::stdin_is_terminal()) detail::screen_show_error(end.message);
            status = end.status;
        }
        if (finish_standard_output() != 0 && status == 0) status = 1;
        if (detail::screen_flush() && detail::screen_windows_shown() > 0) {
            for (const auto& w : detail::chart_windows()) w->set_title(w->title() + " - Finished");
            detail::screen_flush();
            if (platform::stdin_is_terminal()) {
                switch (detail::screen_ask_exit(status)) {
                case detail::ExitAnswer::EXIT:
                    break;
                case detail::ExitAnswer::KEEP:
                    keep_open = true;
                    break;
                case detail::ExitAnswer::ASK_AT_CONSOLE:
                    std::printf("Program Terminated with exit code %d\n", status);
                    std::printf("Exit Window? (y/N) ");
                    std::fflush(stdout);
                    keep_open = !exit_window_answer();
                    break;
                }
            }
        }
        flow_done = true;
        detail::screen_wake();
    });
    // The start-up thread is free until the window loop starts: it prepares
    // the fonts meanwhile.
    detail::warm_fonts();
    detail::screen_run([&] { return flow_done && (!keep_open || detail::screen_windows_shown() == 0); });
    flow.join();
    detail::screen_close();
    return status;
}

}  // namespace kit
