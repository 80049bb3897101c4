// filework.h - the work on one input of the command line: one run of the
// pipeline (run.h) on an off-screen chart, and the outputs written from it.
//
// process_file() is the command line's ProcessFile (batch.h). Each worker
// thread keeps one Run and reuses it for file after file; the console lines
// of a file go to a LineCollector of its own (its transcript), and its chart
// is drawn on an OffscreenChart of its own, through an SvgRecorder only when
// an SVG is asked for. When the chart page saves its rectangle, every
// planned output is written from it (BMP, PNG and SVG of that rectangle, the
// JSON of the run's tables) through write_outputs, so that a file either gets
// all of its outputs or none.
//
// The run is the dialogue's run of the same file: the same stages, the same
// console lines, the same chart; only its names differ. The echo line and the
// messages name the FILE as given, the chart's title is its stem.
//
// A run that ends with a note (RunOutcome::note) keeps its outputs, as the
// dialogue keeps its bitmap: a note that does not fail the run is printed
// beside the file's report, one that fails it (note_fails) makes the file a
// failure whose message is the note, with its outputs left in place.
#pragma once

#include "atfile.h"
#include "batch.h"
#include "cli.h"

FileOutcome process_file(const InputFile& in, const BatchOptions& options);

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
