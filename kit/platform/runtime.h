// runtime.h - the run-time services: error reports, the exit status, and the
// mapping of the program's file names to the file system.
//
// The program forms its file names with a drive letter and backslashes
// ("d:\data\map\abc.txt") and shows them so. Only when a name is handed to
// the file system does host_path() turn it into a path of this system: the
// drive "d:" stands for the folder named by the environment variable
// DEZADARI_DRIVE_D (default /mnt/d, where drive D: of a Windows disk is
// usually mounted), and every backslash becomes '/'. A backslash is a
// character of the locale's encoding: the second byte of a Shift JIS
// character (0x5C in 表) is never one.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Ends the run with an error: throws RunAborted carrying the message, which
// the run's client reports (the dialogue: one line on standard error and
// exit status 1). Nothing after the call runs, and nothing is printed here,
// so a failed run of many in one process ends that run alone.
[[noreturn]] void fail(const std::string& message);

// Reports a failure at once, as one line "dezadari: " + message on standard
// error after standard output has been flushed. Ends nothing; whoever calls
// it also makes the failure part of the run's result (its exit status).
void report(const std::string& message);

// Thrown by fail(); caught by the pipeline of a run (run.h) and, for the
// dialogue's own failures, where the program's thread starts.
struct RunAborted {
    int status;
    std::string message;
};

// The length in bytes of the character that starts at text[at], in the
// character set the user types in (the locale's; on Windows the console's
// code page), at < text.size(): 0 when text ends inside it (a character cut
// short), 1 for a byte that starts no valid character or a NUL.
std::size_t char_length(std::string_view text, std::size_t at);

// The name as the program formed it, trailing blanks dropped: the form that
// error reports show and that host_path() maps.
std::string_view display_name(std::string_view name);

enum class PathStatus {
    OK,
    LEAVES_FOLDER,  // a ".." component: the name would lead out of its folder
    NUL_BYTE,       // a NUL byte, which no system file name can hold
    NOT_TEXT,       // bytes that are no characters of the console's code page (Windows)
};

// host_path(name, path): the file-system path of one of the program's names.
//   name  in   the program's name, possibly blank-padded ("d:\data\map\abc.txt  ")
//   path  out  on OK: trailing blanks dropped, a leading "d:" or "D:" replaced
//              by DEZADARI_DRIVE_D (unset or empty: /mnt/d; a trailing '/' of
//              it dropped), every '\' character turned into '/'. On Windows,
//              whose drive d: is its own, the name as it stands, converted
//              from the console's code page to the UTF-8 of the platform's
//              file functions. Unchanged otherwise.
//   shown out  on OK, when given: the path in the program's own characters,
//              for error texts (path itself but on Windows, where it is the
//              name as the program formed it).
// Returns OK, or why the name is refused (nothing may be opened then). Names
// on other drives are not mapped, only their backslashes.
[[nodiscard]] PathStatus host_path(std::string_view name, std::string& path, std::string* shown = nullptr);

}  // namespace kit
