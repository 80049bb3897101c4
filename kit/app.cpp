// app.cpp - start and stop: the start-up thread runs the window event loop,
// a second thread runs the program, then the end-of-run question.
//
// The program's flow is started once the window layer exists, so that a
// chart window it opens is sized to the screen. The program itself takes no
// locks and starts no threads; each chart window serialises its drawing calls
// against the loop with its own lock (chart_window.h).
#include "app.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "chart_window.h"
#include "font.h"
#include "runtime.h"
#include "screen.h"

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
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    for (const char c : line) {
        if (c == ' ' || c == '\t') continue;
        return c == 'y' || c == 'Y';
    }
    return false;
}

// Descriptors 0 to 2 that are closed are opened on /dev/null, so that no file
// the program opens later takes their number (the bitmap's temporary file
// would otherwise receive the console's lines). Each is opened for the
// direction its stream is not used in (standard input for writing, the other
// two for reading), so that reading the one or writing the others fails and
// is reported instead of vanishing.
void open_closed_standard_files() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {  // only when a lower one could not be opened either
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Hands what is left of the console's lines to standard output and reports a
// write that failed, now or earlier in the run: "write error on standard
// output: REASON". Returns the exit status it asks for, 0 or 1. A pipe closed
// by its reader ends the program with SIGPIPE before it gets here, as usual.
int finish_standard_output() {
    int err = 0;
    if (std::fflush(stdout) != 0) err = errno;
    if (err == 0 && !std::ferror(stdout)) return 0;
    if (err == 0) err = ::write(STDOUT_FILENO, "", 0) < 0 ? errno : EIO;  // the reason of an earlier failure
    std::fputs("dezadari: write error on standard output: ", stderr);
    std::fputs(std::strerror(err), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace

int run_program(void (*program)()) {
    open_closed_standard_files();
    std::setlocale(LC_ALL, "");
    detail::prepare_fonts();
    const bool on_screen = detail::screen_open();

    std::atomic<bool> flow_done{false};
    std::atomic<bool> keep_open{false};
    int status = 0;
    std::thread flow([&] {
        try {
            program();
        } catch (const RunAborted& end) {
            status = end.status;
        }
        if (status == 0) status = exit_status();
        if (finish_standard_output() != 0 && status == 0) status = 1;
        if (on_screen && detail::screen_flush() && detail::screen_windows_shown() > 0) {
            for (detail::ChartWindow* w : detail::chart_windows()) w->set_title(w->title() + " - Finished");
            detail::screen_flush();
            if (::isatty(STDIN_FILENO) == 1) {
                std::printf("Program Terminated with exit code %d\n", status);
                std::printf("Exit Window? (y/N) ");
                std::fflush(stdout);
                keep_open = !exit_window_answer();
            }
        }
        flow_done = true;
        detail::screen_wake();
    });
    // The start-up thread is free until the window loop starts (or, headless,
    // until the end): it prepares the fonts meanwhile.
    detail::warm_fonts();
    detail::screen_run([&] { return flow_done && (!keep_open || detail::screen_windows_shown() == 0); });
    flow.join();
    detail::screen_close();
    return status;
}

}  // namespace kit
