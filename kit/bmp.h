// bmp.h - the bitmap file of the chart: a Windows BMP, written whole or not at all.
//
// The encoder writes a 24-bit BMP (14-byte file header, 40-byte information
// header with a positive height so the bottom row comes first, rows padded to
// a multiple of 4 bytes, no palette) into a byte sink. 24 bits hold every
// colour of the chart exactly, whatever colours it uses.
//
// The file is written to a temporary file in the target's folder and renamed
// over the target, so an existing file is replaced whole or stays as it was
// (files.h puts several in place together).
// The sink is the seam: a test wraps the file's sink in one that fails midway.
//
// Left out on purpose: reading bitmaps, palettes, compression, fsync (the
// rename protects against a half-written file when the program fails, not
// against a power cut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

namespace kit::detail {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends n bytes; false when they could not be written (the write is then over).
    virtual bool write(const void* data, std::size_t n) = 0;
};

// Appends to a file (a platform handle, see platform.h) through a buffer, so
// the rows go out in a few large writes rather than one per row. 256 KB: a
// chart's bitmap (1.8 MB) in 8 writes instead of 30 at 64 KB, which saved a
// batch of 500 charts a fifth of its system time; larger buffers saved little
// more and cost each thread of a batch their size in memory.
class FileSink final : public ByteSink {
public:
    explicit FileSink(int handle);
    bool write(const void* data, std::size_t n) override;
    // Writes what the buffer holds; false when that or an earlier write failed.
    bool flush();
    // The system's error number of the failed write (errno values).
    int error() const { return error_; }

private:
    bool put(const unsigned char* p, std::size_t n);
    int handle_;
    std::vector<unsigned char> buf_;
    bool failed_ = false;
    int error_ = 0;
};

// The rectangle of the canvas from physical (x1, y1) to (x2, y2), both corners
// included (x1 <= x2, y1 <= y2). Pixels outside the surface are black.
struct Rect {
    std::int64_t x1, y1, x2, y2;
};

// Size in bytes of the BMP file of a width x height image (24 bits per pixel).
std::uint64_t bmp_file_size(std::int64_t width, std::int64_t height);

// Writes the BMP file of the rectangle r of c into out. Returns false as soon
// as out fails (what was written is then incomplete).
bool encode_bmp(ByteSink& out, const Canvas& c, const Rect& r);

// What a stopping signal (SIGINT, SIGTERM, SIGHUP; on Windows a console's
// Ctrl-C, Ctrl-Break or close) does during a write.
enum class StopSignals {
    // Nothing changes: the process handles them as it does the rest of the
    // time (the command line's handlers let the files in flight finish).
    UNTOUCHED,
    // While the write lasts, such a signal (on whatever thread it arrives)
    // removes the temporary file, then ends the program as it would have
    // (status 128 + signal), the writer held meanwhile; a signal the
    // process ignores stays ignored. For a program that does not handle them
    // (the dialogue's chart window). Writes that ask for it take turns.
    REMOVE_TEMPORARY,
};

// Writes the file at path through produce, which gets a sink on a temporary
// file in the same folder; on success the temporary file is renamed over path.
// On any failure (the temporary cannot be made, produce returns false, a write,
// the close or the rename fails) the temporary file is removed, an existing file
// at path is untouched, reason says what went wrong, and the result is false.
// size, when known (non-zero), is what produce will write: the file's blocks
// are then reserved before the first write (see bmp.cpp for why).
// An existing file at path is replaced only when the user may write it (its
// permission bits say so; else reason is "permission denied"), and the new
// file keeps its permission bits; a new file gets the mode the umask gives.
// On Windows a read-only file is refused so, and a replaced file's hidden and
// system attributes stay; path is UTF-8 there.
// Where path leads decides (files.h): a symbolic link is followed, the file
// it names replaced; a FIFO or a device is written straight into (the data
// made first), never renamed over. The temporary name is short, holds the
// writer's PID, and the temporary files of ended writers in the target's
// folder are removed (files.h: remove_stale_temporaries).
// signals: see StopSignals.
bool write_file_atomically(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                           std::string& reason, std::uint64_t size = 0,
                           StopSignals signals = StopSignals::UNTOUCHED);

}  // namespace kit::detail
