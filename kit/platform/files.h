// files.h - files written whole or not at all, one alone or a set together,
// and the byte sinks they are written through.
//
// Every file is first written to a temporary file beside its target and
// closed; only then is it put in the target's place (a rename, on Windows
// ReplaceFileW or MoveFileExW), so an existing file is replaced whole or
// stays as it was. A set of files goes in place together: all of them are
// prepared first, and when one cannot be put in place the ones already put
// there get their older files back (each older file is kept as a second
// link, or a copy, just before it is replaced), so that the set is either
// wholly new or wholly as it was. No temporary file is left either way.
//
// The target is where the path leads: a symbolic link is followed and the
// file it names replaced (beside it, in its folder). A target that exists
// and is no regular file (a FIFO, a character device such as /dev/null or a
// terminal) is written straight into, never renamed over: its data is made
// first, with the temporary files of the set, and written once the regular
// files are in place.
//
// Temporary names are short whatever the target's name, and say who made
// them: ".dezadari.PID.N.tmp" (PID the writer's process, N a counter). A
// run killed where it could not clean up (SIGKILL, a power cut) leaves such a
// file; remove_stale_temporaries() removes those of processes that have
// ended from a folder the next run writes into.
//
// The sink is the seam: a test wraps the file's sink in one that fails
// midway; the image encoders (bmp.h, png.h, svg.h) and the command line's
// text files write into a sink and know nothing of files.
//
// Left out on purpose: fsync (the rename protects against a half-written
// file when the program fails, not against a power cut), replacing a set
// across a power cut or a SIGKILL in the middle of putting it in place (a
// kill between two renames leaves the new files put so far, and the older
// ones' links, which the next run removes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// are then reserved before the first write (see the platform file for why).
// An existing file at path is replaced only when the user may write it (its
// permission bits say so; else reason is "permission denied"), and the new
// file keeps its permission bits; a new file gets the mode the umask gives.
// On Windows a read-only file is refused so, and a replaced file's hidden and
// system attributes stay; path is UTF-8 there.
// Where path leads decides (see below): a symbolic link is followed, the file
// it names replaced; a FIFO or a device is written straight into (the data
// made first), never renamed over. The temporary name is short, holds the
// writer's PID, and the temporary files of ended writers in the target's
// folder are removed (remove_stale_temporaries).
// signals: see StopSignals.
bool write_file_atomically(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                           std::string& reason, std::uint64_t size = 0,
                           StopSignals signals = StopSignals::UNTOUCHED);

}  // namespace kit::detail

namespace kit::files {

using detail::ByteSink;

// One file of a set: its path, what writes it, and its size when known (a
// hint, as for write_file_atomically).
struct Output {
    std::string path;
    std::function<bool(ByteSink&)> produce;
    std::uint64_t size = 0;
};

// Writes every output and puts them all in place, or none: see above. The
// result is outputs.size() on success; else the index of the output that
// failed, with reason saying why ("permission denied", the system's text),
// and every target as it was before the call. Permissions and attributes of
// replaced files are kept as write_file_atomically keeps them.
std::size_t replace_together(const std::vector<Output>& outputs, std::string& reason);

// Removes from folder (a path ending in a separator, or empty for the
// current folder) the temporary files of this program whose writer no longer
// runs; never one of a live process, nor one of this process.
void remove_stale_temporaries(const std::string& folder);

// True when path names the file standard output writes to (the same file,
// device or pipe, reached by any name: /dev/stdout, the terminal's device).
bool is_standard_output(const std::string& path);

// ---------------------------------------------------------------- the pieces

namespace staging {

// Appends to a string: the data of a straight write, made before it is written.
class StringSink final : public ByteSink {
public:
    explicit StringSink(std::string& bytes) : bytes_(bytes) {}
    bool write(const void* data, std::size_t n) override {
        bytes_.append(static_cast<const char*>(data), n);
        return true;
    }

private:
    std::string& bytes_;
};

// A file prepared for its target's place.
struct Staged {
    std::string target;  // where the path leads (symbolic links followed)
    std::string temp;    // the written temporary beside target; empty: written straight into target
    std::string bytes;   // the data of a straight write, written by put()
    std::string backup;  // the older file's second name, once keep_old() made it
    bool existed = false;     // a regular file was at target
    std::uint32_t kept = 0;   // its permission bits (POSIX) or attributes (Windows), which the new file keeps
    bool placed = false;      // put() has put it in place
};

// Prepares the file at path: its data written through produce and closed.
// False (reason set, nothing left) when it cannot be.
bool stage(const std::string& path, const std::function<bool(ByteSink&)>& produce, std::uint64_t size, Staged& s,
           std::string& reason);
// Keeps the older file under a second name, so that put_back() can restore
// it; empty, or why it cannot be kept.
std::string keep_old(Staged& s);
// Puts the prepared file in place; empty, or why it cannot be put there.
std::string put(Staged& s);
// Undoes a put(): the older file back, or no file where there was none.
void put_back(Staged& s);
// Removes what is left of the preparation: the temporary file, the backup.
void discard(Staged& s);

// The temporary name of a writer: ".dezadari.PID.N.tmp".
std::string temporary_name(std::uint64_t pid, std::uint64_t n);
// The writer's process of a temporary name; false when name is none.
bool temporary_writer(std::string_view name, std::uint64_t& pid);
// A fresh temporary name of this process.
std::string next_temporary_name();
// This process's number, and whether the process of that number has ended.
std::uint64_t current_process();
bool process_ended(std::uint64_t pid);

}  // namespace staging

}  // namespace kit::files
