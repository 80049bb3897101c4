// files.h - files replaced whole or not at all, one alone or a set together.
//
// Every file is first written to a temporary file beside its target and
// closed; only then is it put in the target's place (a rename, on Windows
// ReplaceFileW or MoveFileExW). A set of files goes in place together: all
// of them are prepared first, and when one cannot be put in place the ones
// already put there get their older files back (each older file is kept as
// a second link, or a copy, just before it is replaced), so that the set is
// either wholly new or wholly as it was. No temporary file is left either way.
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
// The single file's write (write_file_atomically), its byte sink and its
// stop-signal guard are declared in bmp.h and built on the same pieces.
//
// Left out on purpose: fsync (see bmp.h), replacing a set across a power
// cut or a SIGKILL in the middle of putting it in place (a kill between two
// renames leaves the new files put so far, and the older ones' links, which
// the next run removes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bmp.h"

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
