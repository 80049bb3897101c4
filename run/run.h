// run.h - one run of the program as a value, and the one pipeline that every
// client (the dialogue, the command line) calls to run it.
//
// A run is one data file taken from its "reading a file" line to its chart:
// read, the 60 kept channels centred, their covariance matrix, its eigen
// solution, the loadings and the chart page with its saved image. All of its
// state is in Run and in what the client hands to run_file(): the console
// lines go to the client's writer, the chart to the client's chart, and a
// failure comes back in the outcome. So runs of different files may go on in
// different threads at once, each with its own Run, writer and chart.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "atfile.h"
#include "chart.h"
#include "console.h"
#include "names.h"
#include "reader.h"

// The state of one run: fixed size, every table sized at build time, nothing
// allocated on the run's numeric path. Some 330 KB: clients allocate it
// (std::make_unique<Run>()) rather than put it on a thread's stack. A Run may
// be used for one file after another; each run_file() starts it afresh.
// The large tables are not zeroed when a Run is made: run_file() clears IAT,
// XAT and SC itself, CR writes the whole of COV before it is read, and the
// reader fills its buffer before it reads it; the others start zeroed.
struct Run {
    Run() noexcept {}  // user-provided, so that make_unique<Run>() zeroes only what is said here

    std::int32_t NA = 0;               // beats read
    RawTable IAT{dz::Unfilled{}};      // channels 1..64 of beats 1..NA, as read
    ChannelTable XAT{dz::Unfilled{}};  // the kept channels, centred
    Vec60 AVE;                         // channel means
    Vec60 XM;                          // CR's means of the centred channels
    Matrix60 COV{dz::Unfilled{}};      // the covariance matrix, then its eigenvectors
    Vec60 VAR;            // channel variances: COV's diagonal before the solution
    Vec60 EIG;            // eigenvalues, largest first
    Vec60 WK;             // the solver's work table
    Loadings FL;          // loadings of components 1..3
    MapValues IFL;        // map values: FL x 100, truncated
    std::int32_t ICODE = 0;  // HOQRVS's result code (hoqrvs.h)
    Signs SIGNS{1, 1, 1};    // the sign each component took (RunRequest::signs): 1, or -1 where it was turned
    Scores SC{dz::Unfilled{}};  // the scores of beats 1..NA on components 1..3, after any turning

    console::Reader unit7;  // the data file's reader and its buffer
};

// What to run.
struct RunRequest {
    // The data file as the echo line "reading a file  :" and the error
    // reports name it (the dialogue: FTXT, blank-padded as it is shown).
    std::string_view name;
    // The file to open on this system. Unused when drive_name is set.
    std::string_view path;
    // name is one of the program's own names (d:\data\map\...): it is mapped
    // to a path by kit::host_path, and refused if it leads out of its folder.
    bool drive_name = false;
    // The chart's title (bytes or characters, see ChartTitle); the chart page
    // shows its first 7 characters.
    ChartTitle title;
    // The image's name, handed to the chart's save_image as it stands.
    std::string_view image;
    // Called with the run's note (RunOutcome::note) as soon as the eigen
    // solution gives one, before the chart page: for a client that shows the
    // note in its place among the console lines (the dialogue). May be empty.
    std::function<void(std::string_view note)> tell_note = nullptr;
    // Beats given in memory instead of a data file: values holds beats x 64
    // integers, beat after beat, channels 1..64 of each (as RawTable holds
    // them), and must outlive the run. The run echoes name and writes the
    // "na:" line as reading a file does, refuses a count outside 1..500 as
    // reading does, then takes the same stages; path and drive_name are then
    // unused. Null: the data file is read.
    const std::int32_t* values = nullptr;
    std::int32_t beats = 0;
    // How the components' signs are chosen (analysis.h). The dialogue keeps
    // the solver's; a turned component is turned before the chart page, so
    // the chart and the console lines show it turned. For REFERENCE,
    // sign_reference holds the reference's loadings and must outlive the run.
    SignRule signs = SignRule::SOLVER;
    const Loadings* sign_reference = nullptr;
};

// How a run ended.
struct RunOutcome {
    bool completed = false;    // reached its end: tables whole, console lines written, chart drawn
    bool image_saved = false;  // the chart's save_image succeeded
    std::string message;       // why the run ended early (no "dezadari: " in front); empty when completed
    // When the data file could not be opened or read: what and where, apart
    // (message is then whole_message(*read_fault)).
    std::optional<ReadFault> read_fault;
    // What the run has to tell about its results, once, on standard error
    // (no "dezadari: " in front); empty when there is nothing to tell. Set
    // when the eigen solution is known, before the chart page:
    //   "no variation between the beats: every loading is 0" (constant data,
    //   a single beat; the maps are all 0 and the run succeeds), or
    //   "the eigen solution overflowed single precision (result code N): the
    //   maps are not meaningful" (note_fails; the maps are still drawn and saved).
    std::string note;
    bool note_fails = false;   // the note says the results are not meaningful: the run's status is 1
    // The chart's font warnings that its client has not taken itself
    // (ChartOps::take_font_warnings), each once, to be told as warnings
    // (no "dezadari: " or "warning: " in front); they change nothing else.
    std::vector<std::string> warnings;

    // The run's exit status: 0 when completed with its image saved and no
    // failing note, else 1.
    int status() const { return completed && image_saved && !note_fails ? 0 : 1; }
};

// run_file: the pipeline, one stage after another, on run's tables.
//   run      in/out  the run's state; its tables hold the results on return
//                    (those of the stages reached, when the run failed)
//   request  in      the file, its names and the chart's texts
//   out      in/out  receives the run's console lines, from the echo line to
//                    the last map summary
//   chart    in/out  receives the chart page; its save_image(request.image,
//                    10, 10, 1000, 630) is the run's last step
// A failure (the file cannot be opened or read, NA out of range, a contour
// step refused) ends the run there: the outcome carries its message and
// nothing more is written or drawn. The chart reports an image it cannot
// save by itself; the outcome says only whether it was saved.
RunOutcome run_file(Run& run, const RunRequest& request, console::Writer& out, kit::ChartOps& chart);
