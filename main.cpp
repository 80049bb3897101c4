// dezadari: principal components of activation times on 60 body-surface
// channels, drawn as three polar loading maps and saved as a bitmap.
//
// Without arguments the program is the dialogue: one question, one file, the
// chart window. With any argument it is the command line (batch.h), which
// asks nothing and opens no window.
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "batch.h"
#include "dezadari.h"
#include "filework.h"
#include "font.h"
#include "platform.h"
#include "process.h"
#include "standard_files.h"

namespace {

// Each report is written and flushed at once, so that it is seen when made.
// A console takes them in characters: the names in them are UTF-8 there.
void put(std::FILE* stream, std::string_view text) {
    if (kit::platform::write_console_text(stream, text, true)) return;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc <= 1) return kit::run_program(DEZADARI);

    kit::open_closed_standard_files();
    // The same start as the dialogue's: the locale's character set (its
    // numbers, messages and the rest stay the C library's own, so that every
    // number written has a point), then the fonts (found and opened before
    // the workers draw, so that no file waits for that).
    std::setlocale(LC_CTYPE, "");
    kit::detail::prepare_fonts();
    kit::detail::warm_fonts();
    kit::install_stop_handlers();
    BatchIO io;
    io.out = [](std::string_view s) { put(stdout, s); };
    io.err = [](std::string_view s) { put(stderr, s); };
    io.progress = kit::platform::stderr_is_terminal();
    io.out_is_terminal = kit::platform::stdout_is_terminal();
    io.out_is_pipe = kit::platform::stdout_is_pipe();
    io.columns = kit::platform::stderr_columns;
    io.stop = kit::stop_signal;
    const int status = run_command_line(kit::platform::command_line(argc, argv), process_file, io,
                                        kit::platform::usable_processors());
    // A write error on standard output fails a run that otherwise succeeded;
    // a pipe closed by its reader has stopped the batch already and is not
    // reported again.
    if (kit::stopped_by_closed_pipe()) return status;
    return kit::finish_standard_output() != 0 && status == 0 ? 1 : status;
}
