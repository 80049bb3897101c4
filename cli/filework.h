// filework.h - the work on one input of the command line: one run of the
// pipeline (run.h) on an off-screen chart, and the outputs written from it.
//
// process_file() is the command line's ProcessFile (batch.h). The batch makes
// one FileWork for each worker thread and hands it to every call on that
// thread: its Run and its chart surface serve file after file. The console
// lines of a file go to a LineCollector of its own (its transcript), and its
// chart is drawn on the worker's OffscreenChart, through an SvgRecorder only
// when an SVG is asked for. Once run_file() has returned, every planned
// output is written from what the run left: the BMP and PNG of the saved
// rectangle of the chart's canvas, the SVG of the recording, the JSON of the
// run's tables, all through write_outputs, so that a file either gets all of
// its outputs or none.
//
// The run is the dialogue's run of the same file: the same stages, the same
// console lines, the same chart; only its names differ. The echo line and the
// messages name the FILE as given, the chart's title is its stem.
//
// A run that ends with a note (RunOutcome::note) keeps its outputs, as the
// dialogue keeps its bitmap: a note that does not fail the run is printed
// beside the file's report, one that fails it (note_fails) makes the file a
// failure whose message is the note, with its outputs left in place. A file
// of 2 or 3 beats whose data vary gets a note of the command line's own: its
// last components are not meaningful (the dialogue says nothing of it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "atfile.h"
#include "batch.h"
#include "cli.h"
#include "offscreen_chart.h"
#include "png.h"
#include "run.h"

// What one worker thread of a batch keeps from file to file: the run's state
// (some 330 KB), the chart surface and the PNG encoder's buffers (the rows
// of a chart, some 150 KB, and its compressed stream), each made at its first
// use, so that a worker that never runs the pipeline costs nothing. A fresh
// surface or buffer for every file would cost the batch the mapping, the
// first touch of every page and the unmapping, which stops every other thread
// of the process to flush its address translations. Used by one thread at a
// time.
class FileWork {
public:
    FileWork() = default;
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

    Run& run();                    // run_file() starts it afresh for each file
    kit::OffscreenChart& chart();  // set back to a new chart's state by process_file() for each file
    kit::detail::PngBuffers& png() { return png_; }

private:
    std::unique_ptr<Run> run_;
    std::unique_ptr<kit::OffscreenChart> chart_;
    kit::detail::PngBuffers png_;
};

// The work on one input: in.path read and analysed on work's Run and chart,
// then in.outputs written from the results. A fault of the file or of an
// output comes back in the outcome (result.error).
FileOutcome process_file(const InputFile& in, FileWork& work);

// The FileResult's tables of a run that completed: beats, kept channels,
// means, variances, eigenvalues, solver code, loadings, map values, signs and
// scores (its file, status, messages and outputs are the caller's).
void fill_result(const Run& run, FileResult& r);

// What the command line tells about the results of a run that completed:
// the run's own note (fails: the results are not meaningful, and the file
// fails with it), else for 2 or 3 beats whose data vary the note that the
// last components are not meaningful; an empty text when nothing.
struct ResultNote {
    std::string text;
    bool fails = false;
};
ResultNote result_note(const RunOutcome& outcome, std::int32_t beats);

// The message of a run that did not complete, as the command line words it
// after "dezadari: FILE: " (detail::batch_message for a fault of the data file).
std::string run_failure(const RunOutcome& outcome);

namespace detail {
// The message of a fault on the data file as the batch reports it, after
// "dezadari: FILE: " (which names the file, and the file is its own path on
// disk): no unit nor file, the place in the file as
//   WHAT, line N: 'TEXT'                  a value that cannot be read
//   WHAT (beat I of NA, line N)           the file ends early (while reading
//   WHAT (the number of beats, line N)    the number of beats: an empty file)
//   WHAT                                  no place in the file (not found, NA out of range)
std::string batch_message(const ReadFault& fault);
}  // namespace detail
