// atfile.h - reading the AT data file (unit 7) and selecting the kept channels.
//
// The file is read whole by three list-directed read statements (reader.h):
//
//   read 1, once      NA, the number of beats     the first line; its rest is skipped
//   read 2, per beat  the beat's header value     the next line; discarded
//   read 3, per beat  channels 1..64 into IAT     from the next line on, over as
//                                                 many lines as needed
//
// after which the file is closed; lines after beat NA are never read. A
// failure to open or read ends the run with an error: a ReadAborted, whose
// message is the whole report naming unit 7 and the file as the program
// formed it, and whose fault holds what went wrong and where, apart.
//
// Left out on purpose: any check of the values themselves. Beyond the
// reading rules the only checks are on NA, which must lie in 1..500 because
// the tables hold 500 beats and the statistics divide by NA.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis.h"
#include "console.h"
#include "reader.h"
#include "runtime.h"
#include "tables.h"

inline constexpr int CHANNELS = 64;       // channels recorded per beat
inline constexpr std::int32_t AT_UNIT = 7;  // the unit the data file is read on

using RawTable = dz::Table<std::int32_t, CHANNELS, MAXBEATS>;  // IAT(J, I): channel J of beat I

// Why the data file could not be opened or read, and where: each client
// words the place its own way (the dialogue as whole_message() does, the
// command line after the file it names first).
struct ReadFault {
    std::string what;           // what is wrong: "end-of-file during read", "file not found", ...
    std::int32_t unit = AT_UNIT;
    std::string file;           // the file as the program formed it, trailing blanks dropped, NUL as '?'
    std::string on_disk;        // its path on this system where that is not file (a failed open); else empty
    long line = 0;              // the line of the file the read stopped in (1-based); 0: no place in the file
    bool has_text = false;      // a value that could not be read: its text belongs to the report
    std::string text;           // that text, control bytes as '?', cut with "..." (Reader::offending_value)
    std::int32_t beat = -1;     // what was being read at the end of the file: 0 NA, 1..beats a beat; else -1
    std::int32_t beats = 0;     // NA, when beat is 1 or more
};

// The report of a fault as one line, without "dezadari: " in front:
//   WHAT, unit 7, file FILE[ (ON_DISK)][, line N][: 'TEXT']
// e.g. "end-of-file during read, unit 7, file d:\data\map\abc.txt, line 98".
std::string whole_message(const ReadFault& fault);

// What read_at() and its callers throw: a kit::RunAborted whose message is
// whole_message(fault), so that every client that catches a run's end
// catches this one too.
struct ReadAborted : kit::RunAborted {
    ReadFault fault;
};

// read_at(unit, out, FTXT, NA, IAT): the three read statements over an open source.
//   unit  in/out  the source, positioned at its start
//   out   in/out  the run's console lines
//   FTXT  in      the file's name as the program formed it, for reports
//   NA    out     the number of beats
//   IAT   in/out  channels 1..64 of beats 1..NA; items left unchanged by a
//                 slash or a null value keep what they held (zero at start)
// Writes the console line "na: " NA right after read 1. Ends the run with a
// ReadAborted when a read fails (its fault placed by line; at the end of the
// file by the beat too) or NA lies outside 1..500 (checked after that line
// and before any beat is read).
void read_at(console::Reader& unit, console::Writer& out, std::string_view FTXT, std::int32_t& NA,
             RawTable& IAT);

// take_at_values(out, FTXT, values, beats, NA, IAT): read_at() of beats given
// in memory instead of a file.
//   values  in   beats x 64 integers, beat after beat, channels 1..64 of each
//                (as IAT holds them); read only when beats lies in 1..500
//   NA      out  beats
//   IAT     out  channels 1..64 of beats 1..NA
// Writes the console line "na: " NA and refuses NA outside 1..500 as
// read_at() does (a ReadAborted without a place in a file).
void take_at_values(console::Writer& out, std::string_view FTXT, const std::int32_t* values, std::int32_t beats,
                    std::int32_t& NA, RawTable& IAT);

// read_at_path(unit, out, path, FTXT, NA, IAT, shown): opens the file at path
// on this system as unit 7 (it must exist and be a file), reads it with
// read_at() through unit and closes it. Reports name the file FTXT, and the
// path too where it differs from FTXT, as shown (empty: path) gives it.
void read_at_path(console::Reader& unit, console::Writer& out, std::string_view path, std::string_view FTXT,
                  std::int32_t& NA, RawTable& IAT, std::string_view shown = {});

// read_at_file(unit, out, FTXT, NA, IAT): read_at_path() of the path that the
// program's name FTXT stands for (kit::host_path). A name that would lead out
// of its folder is refused before anything is opened.
void read_at_file(console::Reader& unit, console::Writer& out, std::string_view FTXT, std::int32_t& NA,
                  RawTable& IAT);

// select_channels(IAT, NA, XAT): XAT(K, I) = IAT(J, I) as a float for the 60
// kept channels J (all but 25, 32, 39 and 46, in order) of beats 1..NA.
void select_channels(const RawTable& IAT, std::int32_t NA, ChannelTable& XAT);

namespace detail {
// The recorded channel J (1..64) of kept channel K (1..60).
int kept_to_channel(int K);
}  // namespace detail
