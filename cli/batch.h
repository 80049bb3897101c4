// batch.h - many files at once: the worker threads, the reports in the order
// given, the progress line, the summary table, the stop on a signal.
//
// run_batch() hands each input to a ProcessFile on one of options.jobs
// worker threads (never more than there are inputs, fewer when the system
// cannot start that many), taking the inputs in the order given. The moment a file
// and every file before it have ended, its report goes out whole: without
// --transcript one line on standard output (a success) or on standard error
// (a failure); with it, the file's console lines. Reports therefore come in
// the order given and never interleave, whatever the number of jobs.
//
// A stop request (a signal, see kit/platform/process.h) lets no new file start; the
// files in flight finish and are reported. Since the inputs are taken in
// order, the files that ended are always the first ones given.
//
// run_command_line() is the whole command line: options, output folder,
// batch, summary file, tables, overview page, exit status. The summary, the
// tables (--loadings, --scores) and the page hold the files that ended (all
// of them, or those before a stop), each written through a temporary file
// and a rename (straight into a FIFO or a device; "-" or a name of standard
// output's file prints it there at the end, in place of the report lines:
// one of them at most). They are written as the batch goes: each file's
// rows and card are made on the worker that ran it and appended in the
// order given as its report goes out, the tables straight into their
// temporary files, the cards into a scratch file; at the end the page is
// its head (the study's table, which needs every file) and the cards copied
// after it. Nothing is built from all the files at the end but that head,
// and the batch keeps of each file only its FILE, its conflict if it has
// one, and, once it ended, its StudyEntry (results.h). A
// failure or a stop before the end puts no half-written file in place.
//
// Left out on purpose: retrying a failed file, a time limit per file, and
// cancelling a file in flight (one file takes milliseconds).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli.h"
#include "results.h"

namespace kit::detail {
class ByteSink;
}

// What became of one input: its result (results.h) and its console lines.
// result.file is set by the batch; result.error of a failure is the message
// that follows "dezadari: FILE: "; result.outputs are the files written, in
// the planned order.
struct FileOutcome {
    FileResult result;
    std::string transcript;  // the file's console lines, each ending in '\n' (for --transcript)
    // The chart's font warnings, each reported as "dezadari: FILE: warning:
    // WARNING" on standard error before the file's report.
    std::vector<std::string> warnings;
    // A failure whose outputs stay (a run whose note fails it, as the
    // dialogue keeps its bitmap): result.outputs are not removed.
    bool keep_outputs = false;
    // What the study writes of the file (FileListener::ended): its rows of
    // the summary, loadings and scores tables and its card on the page. The
    // card's scree plot (scree_size bytes at scree_at; npos: none) is drawn
    // to scree_scale, the page's scale as far as the files ended so far
    // tell; the page draws it again where the study's scale is another.
    struct Texts {
        std::string summary, loadings, scores, card;
        std::size_t scree_at = std::string::npos, scree_size = 0;
        double scree_scale = 0;
    } texts;
};

// What follows a batch's files as they end (run_command_line's tables and
// page). ended() is called on the worker thread that ran the file, once
// its outcome is whole (the file named), with its position among the
// inputs; it must be safe to call from several threads at once. reported()
// is called as the file's report goes out, in the order given, under the
// batch's lock (never two at once).
class FileListener {
public:
    virtual ~FileListener() = default;
    virtual void ended(FileOutcome& outcome, std::size_t index) const = 0;
    virtual void reported(FileOutcome& outcome) = 0;
};

// What a worker thread keeps from file to file (filework.h).
class FileWork;

// The work on one input: read the data file in.path, run the analysis, and
// write in.outputs (through write_outputs, so that a failure leaves none of
// them). Called on a worker thread, for several inputs at once, with the
// FileWork the batch made for that thread (the same one for each of its
// files, never another thread's); whatever else it shares must be safe to
// share. It may throw; the batch turns an exception into a failure with its
// message. Inputs with a conflict, folders and other files that are not
// regular files never reach it.
using ProcessFile = std::function<FileOutcome(const InputFile& in, FileWork& work)>;

// Where a batch writes and what stops it. out and err get whole reports;
// each call is one write of the program's output (the program's own
// streams flush each call, so that a report is seen when it is made).
struct BatchIO {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    // err is a terminal: a batch of more than one file draws its progress
    // line there, cut to columns() - 1 characters (columns() is asked at
    // each draw, so that a resized terminal is followed; 0 or no function:
    // not cut), unless out is a pipe, whose reader may print on the same
    // terminal (then only with --progress; never with --no-progress).
    bool progress = false;
    bool out_is_terminal = false;  // out is one too: a report there erases the progress line first
    bool out_is_pipe = false;      // out is a pipe or a socket
    std::function<unsigned()> columns;
    bool report_lines = true;      // false: a file that succeeded prints no report line on out
    std::function<int()> stop;     // the stop signal's number, 0 while none; empty: never stops
    // Starts a worker thread running work; empty: std::thread does. It throws
    // std::system_error when the system has no thread to give, as std::thread does.
    std::function<std::thread(std::function<void()> work)> start_thread;
};

struct BatchResult {
    std::vector<StudyEntry> ended;   // what is kept of every file that ended, in the order given
    std::size_t failed = 0;          // how many of them failed
    int stop_signal = 0;             // the signal that stopped the batch, 0 when it ran to the end
    std::string no_threads;          // why not one worker thread could start (then nothing ended); else empty
};

// The listener, when given, follows the files as they end (FileListener).
BatchResult run_batch(const BatchOptions& options, const std::vector<InputFile>& inputs, const ProcessFile& process,
                      const BatchIO& io, FileListener* listener = nullptr);
// The same for count inputs that input(i) forms, on the worker that takes
// input i, just before its work, so that the batch holds no input's record
// longer than the file's work (a study of many files keeps only what makes
// them). input must be safe to call from several threads at once.
using MakeInput = std::function<InputFile(std::size_t index)>;
BatchResult run_batch(const BatchOptions& options, std::size_t count, const MakeInput& input,
                      const ProcessFile& process, const BatchIO& io, FileListener* listener = nullptr);

// The report line of a file that succeeded, '\n' included:
// FILE \t beats=N \t pc1=P \t pc2=P \t pc3=P \t outputs=PATH;PATH
// P is the percentage of the total variance (2 decimals, as in the summary;
// empty when not finite). FILE and each PATH are shown as shown_text()
// (names.h) shows them, a ';' inside a PATH as "\;", so that the tabs and
// the ';' are the line's own; the messages on err are shown so too.
std::string report_line(const FileResult& r);

// The summary table (summary_header(), then summary_row() of each outcome).
std::string summary_table(const std::vector<FileOutcome>& outcomes);
// The loadings table (loadings_header(), then loadings_rows() of each outcome).
std::string loadings_table(const std::vector<FileOutcome>& outcomes);
// The scores table (scores_header(), then scores_rows() of each outcome).
std::string scores_table(const std::vector<FileOutcome>& outcomes);

// The overview page of the outcomes for the file at page_path, the charts
// shown in chart_format ("png" or "svg"), stamped with generated_at, its
// legend saying how the components' signs were set (signs_text()).
std::string overview_page(const std::vector<FileOutcome>& outcomes, const std::string& page_path,
                          const std::string& chart_format, const std::string& generated_at,
                          const std::string& signs);

// How the options set the components' signs, in the page legend's words:
// "as the solver gives them", or aligned (to REF).
std::string signs_text(const BatchOptions& options);

// Why a FILE is refused before it is opened, as the batch reports it: a
// folder, or a file that is not a regular file (a pipe would block the
// reader, a device never end). Empty when it is a regular file or does not
// exist (the reader reports that).
std::string not_a_data_file(const std::string& path);

// Writes every planned output through produce and puts them in place
// together (kit/platform/files.h): on a failure none is replaced, the older files at
// those paths stay as they were, reason becomes "PATH: why" (the output that
// failed), and the result is false. written gets the paths, in order, on
// success.
using ProduceOutput = std::function<bool(OutputKind kind, kit::detail::ByteSink& sink)>;
bool write_outputs(const std::vector<PlannedOutput>& planned, const ProduceOutput& produce,
                   std::vector<std::string>& written, std::string& reason);

// The command line from args (args[0] the program's name) to the exit status:
// 0 every file succeeded, 1 at least one failed (or the summary, a table or
// the page could not be written, or not one worker thread could start: then nothing
// is written), 2 a usage error, 128 + the signal when stopped.
int run_command_line(const std::vector<std::string>& args, const ProcessFile& process, const BatchIO& io,
                     unsigned default_jobs);
