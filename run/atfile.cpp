// atfile.cpp - the AT data file on unit 7, and the channel selection.
#include "atfile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console.h"
#include "platform.h"
#include "precision.h"
#include "runtime.h"

namespace {

// A fault on the data file, its name as the reports show it: trailing
// blanks dropped and a NUL byte (which a terminal would not show) written
// as '?'.
ReadFault fault_on(std::string_view FTXT, std::string what) {
    ReadFault fault;
    fault.what = std::move(what);
    fault.file = std::string(kit::display_name(FTXT));
    for (char& c : fault.file) c = c == '\0' ? '?' : c;
    return fault;
}

[[noreturn]] void fail(ReadFault fault) {
    ReadAborted end;
    end.status = 1;
    end.message = whole_message(fault);
    end.fault = std::move(fault);
    throw end;
}

[[noreturn]] void fail(std::string_view FTXT, std::string what) { fail(fault_on(FTXT, std::move(what))); }

// What read_at() is reading, for the place of a file that ends early.
struct Reading {
    std::int32_t beat = 0;  // 0: NA; 1..beats: that beat's header or values
    std::int32_t beats = 0;
};

[[noreturn]] void fail_read(console::ReadStatus status, console::Reader& unit, std::string_view FTXT,
                            Reading reading) {
    switch (status) {
        case console::ReadStatus::END_OF_FILE: {
            ReadFault fault = fault_on(FTXT, "end-of-file during read");
            fault.line = unit.end_line();
            fault.beat = reading.beat;
            fault.beats = reading.beats;
            fail(std::move(fault));
        }
        case console::ReadStatus::SYNTAX_ERROR:
        case console::ReadStatus::OVERFLOW: {
            // The value as the file holds it, control bytes shown as '?'.
            ReadFault fault = fault_on(FTXT, status == console::ReadStatus::SYNTAX_ERROR
                                                 ? "list-directed I/O syntax error"
                                                 : "integer overflow during read (a value beyond the 4-byte range)");
            fault.line = unit.line();
            fault.has_text = true;
            fault.text = unit.offending_value();
            for (char& c : fault.text) c = static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
            fail(std::move(fault));
        }
        case console::ReadStatus::IO_ERROR:
        case console::ReadStatus::OK:
            break;
    }
    fail(FTXT, "read error (" + std::string(std::strerror(unit.io_errno())) + ")");
}

void check(console::ReadStatus status, console::Reader& unit, std::string_view FTXT, Reading reading) {
    if (status != console::ReadStatus::OK) fail_read(status, unit, FTXT, reading);
}

// The file's first bytes: a UTF-8 byte-order mark (as Windows editors may
// write it) is passed over, as if it were not there; UTF-16 text, with its
// mark or without (a NUL byte beside an ASCII one), is refused with its own
// message, since none of its values could be read. Anything else is left to
// the reader.
void pass_over_encoding_mark(kit::platform::InputFile& file, std::string_view FTXT) {
    unsigned char head[3] = {};
    const long n = file.read_at(0, head, sizeof head);
    if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF) ||
                   ((head[0] == 0) != (head[1] == 0) && (head[0] | head[1]) < 0x80))) {
        fail(FTXT, "UTF-16 text: save the file as ANSI or UTF-8");
    }
    if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) (void)file.seek(3);
}

// The console line of the number of beats, then its check: the tables hold
// MAXBEATS beats, and the statistics divide by NA.
void announce_beats(console::Writer& out, std::string_view FTXT, std::int32_t NA) {
    console::write(out, {"na: ", NA});
    if (NA > MAXBEATS) {
        fail(FTXT, "na = " + std::to_string(NA) + " is more than the " + std::to_string(MAXBEATS) +
                       " beats the program holds");
    }
    if (NA <= 0) fail(FTXT, "na = " + std::to_string(NA) + ": the file announces no beats to analyse");
}

}  // namespace

namespace detail {

// Channels 25, 32, 39 and 46 are dropped; the 60 others keep their order.
int kept_to_channel(int K) {
    if (K <= 24) return K;
    if (K <= 30) return K + 1;
    if (K <= 36) return K + 2;
    if (K <= 42) return K + 3;
    return K + 4;
}

}  // namespace detail

std::string whole_message(const ReadFault& fault) {
    std::string s = fault.what + ", unit " + std::to_string(fault.unit) + ", file " + fault.file;
    if (!fault.on_disk.empty()) s += " (" + fault.on_disk + ")";
    if (fault.line > 0) s += ", line " + std::to_string(fault.line);
    if (fault.has_text) s += ": '" + fault.text + "'";
    return s;
}

void read_at(console::Reader& unit, console::Writer& out, std::string_view FTXT, std::int32_t& NA,
             RawTable& IAT) {
    check(unit.read({NA}), unit, FTXT, {});  // read 1
    announce_beats(out, FTXT, NA);
    for (int I = 1; I <= NA; ++I) {
        const Reading reading{I, NA};
        std::int32_t header = 0;  // read and discarded
        check(unit.read({header}), unit, FTXT, reading);  // read 2
        unit.begin();                                     // read 3
        for (int J = 1; J <= CHANNELS; ++J) check(unit.item(IAT(J, I)), unit, FTXT, reading);
    }
}

void take_at_values(console::Writer& out, std::string_view FTXT, const std::int32_t* values, std::int32_t beats,
                    std::int32_t& NA, RawTable& IAT) {
    NA = beats;
    announce_beats(out, FTXT, NA);
    // IAT holds channel after channel of each beat, as values does.
    std::copy(values, values + std::size_t(NA) * CHANNELS, IAT.data());
}

void read_at_file(console::Reader& unit, console::Writer& out, std::string_view FTXT, std::int32_t& NA,
                  RawTable& IAT) {
    std::string path;
    std::string shown;
    switch (kit::host_path(FTXT, path, &shown)) {
        case kit::PathStatus::OK:
            break;
        case kit::PathStatus::LEAVES_FOLDER:
            fail(FTXT, "file name leads out of the data folder d:\\data\\map\\");
        case kit::PathStatus::NUL_BYTE:
            fail(FTXT, "file name holds a NUL byte");
        case kit::PathStatus::NOT_TEXT:
            fail(FTXT, "file name holds bytes that are no characters of the console's code page");
    }
    read_at_path(unit, out, path, FTXT, NA, IAT, shown);
}

void read_at_path(console::Reader& unit, console::Writer& out, std::string_view path_name, std::string_view FTXT,
                  std::int32_t& NA, RawTable& IAT, std::string_view shown) {
    const std::string path(path_name);
    // The open does not wait (a pipe standing in the data file's place cannot
    // hold it); only a file (or a folder, whose read then fails with its own
    // message) is read on. The file is closed on every way out.
    kit::platform::InputFile file;
    const kit::platform::InputFile::Opened opened = file.open(path);
    if (opened != kit::platform::InputFile::Opened::OK) {
        // The path on disk too, where it is not the name shown: a missing
        // folder (DEZADARI_DRIVE_D unset or wrong) must be told from a
        // missing file.
        const std::string_view as_shown = shown.empty() ? std::string_view(path) : shown;
        ReadFault fault = fault_on(FTXT, opened == kit::platform::InputFile::Opened::NOT_FOUND
                                             ? "file not found"
                                             : "cannot open file (" + std::string(std::strerror(file.error())) + ")");
        if (as_shown != kit::display_name(FTXT)) fault.on_disk = std::string(as_shown);
        fail(std::move(fault));
    }
    kit::platform::InputFile::Kind kind{};
    if (!file.kind(kind)) fail(FTXT, "cannot open file (" + std::string(std::strerror(file.error())) + ")");
    using Kind = kit::platform::InputFile::Kind;
    if (kind == Kind::OTHER) fail(FTXT, "not a regular file");
    if (kind == Kind::REGULAR) pass_over_encoding_mark(file, FTXT);
    unit.open_fd(file.handle());
    read_at(unit, out, FTXT, NA, IAT);
}

void select_channels(const RawTable& IAT, std::int32_t NA, ChannelTable& XAT) {
    // The kept channels as runs of consecutive recorded ones (kept K..last
    // from recorded K + skip..), found once, so that each beat's values are
    // copied run by run in a loop the compiler can vectorise rather than
    // looked up one by one.
    struct Run {
        int first, last, skip;
    };
    Run runs[KEPT];
    int n = 0;
    for (int K = 1; K <= KEPT; ++K) {
        const int skip = detail::kept_to_channel(K) - K;
        if (n > 0 && runs[n - 1].skip == skip && runs[n - 1].last == K - 1) {
            runs[n - 1].last = K;
        } else {
            runs[n++] = {K, K, skip};
        }
    }
    for (int I = 1; I <= NA; ++I) {
        for (int r = 0; r < n; ++r) {
            const Run run = runs[r];
            for (int K = run.first; K <= run.last; ++K) {
                // exact up to 2^24 in magnitude
                XAT(K, I) = dz::f32(static_cast<double>(IAT(K + run.skip, I)));
            }
        }
    }
}
