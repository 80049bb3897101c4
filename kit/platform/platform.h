// platform.h - what the program needs from the operating system, in one place.
//
// Everything here is implemented once per system: platform_posix.cpp for
// Linux and the other POSIX systems, platform_win32.cpp and (its files and
// file names) files_win32.cpp for Windows (kit/CMakeLists.txt picks them). No other source file of the program is to
// include a system header or ask which system it is built for; the glyph
// rasteriser (font.h) and the window (screen.h) are the two other places a
// system shows, each behind its own header, with a source per system.
//
// File handles are small integers (a POSIX descriptor, a C run-time
// descriptor on Windows). Error numbers are errno values, so std::strerror()
// gives their text on every system.
//
// The atomic file write (a temporary file in the target's folder, the old
// file's mode or attributes kept, renamed over the target or, on Windows, put
// in its place with ReplaceFileW, removed on failure) is declared with its
// byte sinks in files.h, kit::detail::write_file_atomically, and defined in
// the platform file; files.h puts several files in place together on the same
// pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit::platform {

// ---------------------------------------------------------------- files read

// A file opened for reading, closed when the object goes.
class InputFile {
public:
    enum class Opened { OK, NOT_FOUND, FAILED };
    enum class Kind { REGULAR, FOLDER, OTHER };

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path for reading without waiting: a pipe standing in a file's
    // place cannot hold the open (reads of a file never block either way).
    // NOT_FOUND: no such file, or a folder of the path missing. On FAILED
    // error() says why.
    Opened open(const std::string& path);
    bool is_open() const { return handle_ >= 0; }
    // What the open file is; false (error() set) when that cannot be learnt.
    bool kind(Kind& kind);
    // Reads up to n bytes at offset at without moving the reading position;
    // the count read, 0 at the end, -1 on failure.
    long read_at(std::uint64_t at, void* data, std::size_t n);
    // Moves the reading position to offset at.
    bool seek(std::uint64_t at);
    // The handle for read() below (the list-directed reader's source).
    int handle() const { return handle_; }
    int error() const { return error_; }

private:
    int handle_ = -1;
    int error_ = 0;
};

// What path names, symbolic links followed: NONE (err set) when nothing can
// be learnt of it, a missing file included (err is then ENOENT).
enum class PathKind { NONE, REGULAR, FOLDER, OTHER };
PathKind path_kind(const std::string& path, int& err);

// Which file a path leads to, symbolic links followed: the file system that
// holds it and the file there (POSIX: device and inode; Windows: volume
// serial number and file index). Two paths with equal identities name one
// file, by whatever names, links or case they are written.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file or folder at path; false when it cannot be learnt
// (nothing there, a folder of the path missing or unreadable).
bool file_identity(const std::string& path, FileIdentity& identity);

// A file's name (or a path) as the file system compares names, for telling
// whether two names of files not yet made would be one file: the same bytes
// on POSIX, where names differ by case; on Windows, where they do not, its
// characters in upper case ("X.txt" and "x.TXT" give one).
std::string name_key(std::string_view name);

// Whether a path of the command line is a pattern that command_line() left
// as it was because it names no file: '*' or '?' in its last part on
// Windows, where no name holds them; never on POSIX, where the shell expands
// patterns and a name may hold any byte but '/' and NUL.
bool is_unmatched_pattern(std::string_view path);

// Removes the file at path; false when it could not be removed.
bool remove_file(const std::string& path);

// An unnamed temporary file open for writing and reading back, gone when it
// is closed or the process ends, whatever happens; nullptr where the system
// gives none. (Windows' C library would make tmpfile()'s file in the drive's
// root folder, where a user may not write: this one is in the user's
// temporary folder.)
std::FILE* scratch_file();

// One read from handle into data, an interrupted read retried: the count
// read, 0 at the end of input, -1 with err set on failure.
long read(int handle, void* data, std::size_t n, int& err);
// One write of up to n bytes from data to handle, an interrupted write
// retried: the count written (at least 1), or -1 with err set on failure.
long write(int handle, const void* data, std::size_t n, int& err);

// ---------------------------------------------------------------- standard streams

// The handle of standard input, for read().
int standard_input();

// Waits up to ms milliseconds for standard input to have something to read
// (or its end); true when it has.
bool wait_for_input(int ms);

// Whether each standard stream is a terminal (on Windows: a console).
bool stdin_is_terminal();
bool stdout_is_terminal();
bool stderr_is_terminal();

// Whether standard output is a pipe (or a socket), whose reader may print on
// the program's terminal meanwhile; false for a terminal, a file or a device.
bool stdout_is_pipe();

// The width in columns of the terminal standard error is on, as it is now
// (a resized window gives its new width); 0 when it is no terminal or does
// not say.
unsigned stderr_columns();

// Writes line and a line end to stream under the stream's lock, so that the
// lines of two threads never mix within a line.
void write_line(std::FILE* stream, std::string_view line);

// One piece of a console line: bytes in the character set of the user's
// texts (what the user types, and plain ASCII), or, marked program_cp932,
// the program's own code page 932 (Shift JIS) texts.
struct LinePiece {
    std::string_view bytes;
    bool program_cp932 = false;
};

// True when standard output is a console written in characters rather than
// bytes (Windows: a console, whatever its code page); false for a file or a
// pipe, which take the program's bytes as they are, and on POSIX, where a
// terminal takes bytes too.
bool stdout_takes_characters();

// Where stdout_takes_characters(): writes the pieces as one line and a line
// end to standard output, each piece converted from its own character set,
// under the lock of the C stream stdout, which is flushed first so that the
// lines stay in the order they were written.
void write_console_line(std::span<const LinePiece> pieces);

// Writes text to stream in characters where stream is a console (Windows),
// its bytes read as UTF-8 (utf8: the command line's names and texts) or in
// the user's code page (the dialogue's), each '\n' a line end; false, with
// nothing written, where stream is no console (POSIX: always), the caller
// then writing the bytes themselves.
bool write_console_text(std::FILE* stream, std::string_view text, bool utf8);

// Standard error set aside while it lives (the window library's start: its
// complaints about a display that does not answer are not the program's);
// restore(true) puts back what was written meanwhile, restore(false) or the
// end of the object drops it. Where it cannot be set aside, nothing changes.
class StderrAside {
public:
    StderrAside();
    ~StderrAside() { restore(false); }
    StderrAside(const StderrAside&) = delete;
    StderrAside& operator=(const StderrAside&) = delete;
    void restore(bool keep);

private:
    int held_ = -1;
    int saved_ = -1;
};

// Opens each of the standard descriptors 0..2 that is closed on the null
// device, standard input for writing and the other two for reading (see
// standard_files.h for why).
void open_closed_standard_files();

// The errno of a write to standard output that failed earlier (after the C
// stream reported an error without one): a fresh empty write's, else EIO.
int standard_output_error();

// ---------------------------------------------------------------- characters

// The name of the character set of the terminal the program's texts go to
// ("UTF-8", "SHIFT_JIS", "CP932", ...), after the locale has been set.
std::string terminal_charset();

// Appends the program's code page 932 bytes converted to UTF-8 to out; false
// (out untouched) where the conversion is not available or fails. Any thread
// may call it.
bool cp932_to_utf8(std::string_view bytes, std::string& out);

// The length in bytes of the character that starts at text[at] in the
// character set of the user's texts (at < text.size()): 0 when text ends
// inside it (a character cut short), 1 for a byte that starts no valid
// character or a NUL. POSIX: the locale's character set; Windows: the
// console's input code page, or the ANSI code page without a console.
std::size_t char_length(std::string_view text, std::size_t at);

// The number of the signal of a write to a closed pipe (SIGPIPE); 0 where
// there is none (Windows).
int closed_pipe_signal();

// The characters of a text of the program (bytes of the locale's encoding on
// POSIX, of the user's code page on Windows) as Unicode values; a byte that
// starts no valid character stands for the Latin-1 character of its value.
std::u32string text_characters(std::string_view text);

// The characters of a path of the command line, as a chart's title shows
// them: on POSIX its bytes decoded as text_characters() decodes them (the
// locale's character set), on Windows its UTF-8 decoded, so that every
// character the user named reaches the glyphs, whatever the code page. A
// byte that starts no valid character there is U+FFFD, as the JSON and the
// overview page show it.
std::u32string path_characters(std::string_view path);

// ---------------------------------------------------------------- file names

// Paths handed to the functions here are the system's bytes on POSIX and
// UTF-8 on Windows, where they are opened by their UTF-16 names.

// The program's arguments, argv[0] first, as paths for the functions here:
// argv as it is on POSIX; on Windows the arguments the user gave, read in
// UTF-16 and converted to UTF-8 (argv holds them in the system's code page,
// with '?' for every character it lacks), and a pattern with '*' or '?' in
// its last part replaced by the files it names, in the order Windows lists
// names (case-insensitive; Windows' shells leave that to the program), each
// written with the pattern's folder part as typed; a pattern naming none
// stays (see is_unmatched_pattern).
std::vector<std::string> command_line(int argc, char** argv);

// A name typed at the console (its bytes in the console's code page) as a
// path for the functions here: path = name on POSIX; on Windows name
// converted to UTF-8. False (path untouched) when name holds bytes that are
// no text of that code page.
bool typed_name_path(std::string_view name, std::string& path);

// A path as the standard library's std::filesystem::path, and back, its
// characters unchanged: the same bytes on POSIX; on Windows UTF-8 to and from
// the path's UTF-16 (the library alone would read the bytes in the system's
// code page). generic_path_string gives the form with '/' separators.
std::filesystem::path filesystem_path(const std::string& path);
std::string path_string(const std::filesystem::path& path);
std::string generic_path_string(const std::filesystem::path& path);

// The folder of this system that the program's drive "d:" stands for, no
// slash at its end (POSIX: DEZADARI_DRIVE_D, else /mnt/d; see runtime.h);
// empty where drive letters are the system's own (Windows), the program's
// names then going to the file system as they are.
std::string drive_d_folder();

// The characters that end a folder's name in a path given on the command
// line: "/" on POSIX, "/\\" on Windows.
std::string_view path_separators();

// ---------------------------------------------------------------- memory

// A block of at least bytes bytes, zeroed, page-aligned, straight from the
// system (for large canvases: untouched pages cost nothing); nullptr when
// there is none. Freed with free_pages and the same size.
void* allocate_pages(std::size_t bytes);
void free_pages(void* p, std::size_t bytes);

// Hands the pages of the blocks this thread's heap has freed back to the
// system, so that a phase of many small blocks, now gone, leaves no resident
// memory behind for threads whose blocks come from heaps of their own
// (glibc's malloc_trim; nothing where the heap has no such call).
void release_free_memory();

// ---------------------------------------------------------------- libraries

// Loads the shared library called name (its symbols kept local); nullptr
// when it is not there. Libraries are never unloaded.
void* open_library(const char* name);
// The address of the symbol called name in lib; nullptr when it has none.
void* library_symbol(void* lib, const char* name);

// ---------------------------------------------------------------- processes

// Sets the environment variable name to value for this process (and the
// programs it starts); tests point DEZADARI_DRIVE_D with it.
void set_environment(const char* name, const char* value);

// The processors this process may run on (at least 1).
unsigned usable_processors();

// Installs handler for the signals that ask a program to stop (an interrupt
// from the terminal, a termination request, a closed pipe, a hangup of the
// terminal or session), interrupted system calls restarted. A hangup the
// process ignores (nohup) stays ignored. On Windows the console's window
// closed (and a logoff or a shutdown, where Windows tells the program of it
// through its console) calls handler with SIGHUP's POSIX number 1 and holds
// the process for the few seconds Windows grants, so that the files in
// flight finish and the program ends on its own.
void on_stop_signals(void (*handler)(int));

}  // namespace kit::platform
