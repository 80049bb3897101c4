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
#include "process.h"

namespace {

// The per-file work of the command line. The analysis of one file does not
// yet run outside the dialogue's process-wide run, so every file is refused
// with this message until it does.
FileOutcome analysis_unavailable(const InputFile&, const BatchOptions&) {
    FileOutcome o;
    o.result.error = "the analysis of a file named on the command line is not available in this build";
    return o;
}

// Each report is written and flushed at once, so that it is seen when made.
void put(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc <= 1) return kit::run_program(DEZADARI);

    std::setlocale(LC_ALL, "");
    kit::install_stop_handlers();
    BatchIO io;
    io.out = [](std::string_view s) { put(stdout, s); };
    io.err = [](std::string_view s) { put(stderr, s); };
    io.progress = kit::stderr_is_terminal();
    io.out_is_terminal = kit::stdout_is_terminal();
    io.stop = kit::stop_signal;
    return run_command_line(std::vector<std::string>(argv, argv + argc), analysis_unavailable, io,
                            kit::usable_processors());
}
