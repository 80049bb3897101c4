// runtime.cpp - error reports, the exit status and the drive mapping.
//
// An error report is one line on standard error, after everything the
// program wrote to standard output has been flushed, so that a terminal
// shows the two in the order they happened. No state is kept here: the exit
// status belongs to each run.
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform.h"

namespace kit {

void fail(const std::string& message) { throw RunAborted{1, message}; }

void report(const std::string& message) {
    std::fflush(stdout);
    // A console takes the report in characters (the message holds the
    // user's names in their code page).
    if (platform::write_console_text(stderr, "dezadari: " + message + "\n", false)) return;
    std::fputs("dezadari: ", stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {

// The positions of the characters (see char_length: the second byte of a
// Shift JIS character may be 0x5C and is no separator then) '\\' and '/' in name, each a separator.
std::vector<std::size_t> separators(std::string_view name) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < name.size(); i += std::max<std::size_t>(char_length(name, i), 1))
        if (name[i] == '\\' || name[i] == '/') at.push_back(i);
    return at;
}

}  // namespace

std::size_t char_length(std::string_view text, std::size_t at) { return platform::char_length(text, at); }

std::string_view display_name(std::string_view name) {
    const std::size_t last = name.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

PathStatus host_path(std::string_view name, std::string& path, std::string* shown) {
    name = display_name(name);
    if (name.find('\0') != std::string_view::npos) return PathStatus::NUL_BYTE;

    // Any ".." component is refused: the folder part of the program's names
    // is fixed, so such a component can only come from a typed name.
    std::vector<std::size_t> cuts = separators(name);
    cuts.push_back(name.size());
    std::size_t start = 0;
    for (const std::size_t stop : cuts) {
        if (name.substr(start, stop - start) == "..") return PathStatus::LEAVES_FOLDER;
        start = stop + 1;
    }

    // Where the drive is the system's own, the name is a path as it stands.
    std::string mapped = platform::drive_d_folder();
    if (mapped.empty()) {
        mapped = name;
    } else {
        if (name.size() >= 2 && (name[0] == 'd' || name[0] == 'D') && name[1] == ':') {
            name.remove_prefix(2);
        } else {
            mapped.clear();
        }
        const std::size_t from = mapped.size();
        mapped += name;
        for (const std::size_t at : separators(name)) mapped[from + at] = '/';
    }
    // The typed part of the name is in the console's code page; the path is
    // in the file functions' encoding (on POSIX the same bytes).
    if (!platform::typed_name_path(mapped, path)) return PathStatus::NOT_TEXT;
    if (shown != nullptr) *shown = std::move(mapped);
    return PathStatus::OK;
}

}  // namespace kit
