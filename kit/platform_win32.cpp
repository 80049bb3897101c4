// platform_win32.cpp - the system services of platform.h on Windows, and the
// atomic file write of bmp.h.
//
// Files go through the C run-time's descriptors, always in binary mode, so
// that a CR LF and a Ctrl-Z of a data file are data as on Linux. Names are
// the program's bytes in the system's code page (the wide-character names of
// the command line come later).
//
// Not yet here: the console's output as UTF-16 (WriteConsoleW) for a console
// of any code page; today a console's banner is converted to UTF-8 unless its
// code page is 932, as on a Linux terminal (right for code page 65001 only).
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "bmp.h"

// The destructors of thread_local objects. The C++ run-time registers them
// through a winpthreads key of its own, and the storage of the objects lives
// in a block that the emulated TLS frees through another key; at a thread's
// end winpthreads runs the keys' cleanups in the order the keys were made.
// Made in the order of first use, the storage is freed first and the
// destructors then run on freed memory (a batch's worker threads crashed at
// their end). Registering one empty destructor before main makes the run-
// time's key first, so the objects are destroyed before their storage goes.
extern "C" int __cxa_thread_atexit(void (*)(void*), void*, void*);
namespace {
void nothing(void*) {}
[[maybe_unused]] const int g_thread_atexit_key_first = __cxa_thread_atexit(nothing, nullptr, nullptr);
}  // namespace

namespace kit::platform {

namespace {

constexpr int kReadFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;

HANDLE std_handle(DWORD which) { return ::GetStdHandle(which); }

bool is_console(DWORD which) {
    DWORD mode = 0;
    const HANDLE h = std_handle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

}  // namespace

// ---------------------------------------------------------------- files read

InputFile::~InputFile() {
    if (handle_ >= 0) ::_close(handle_);
}

InputFile::Opened InputFile::open(const std::string& path) {
    // The C run-time cannot open a folder at all: said so in its own words.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error_ = EISDIR;
        return Opened::FAILED;
    }
    handle_ = ::_open(path.c_str(), kReadFlags);
    if (handle_ >= 0) return Opened::OK;
    error_ = errno;
    return error_ == ENOENT || error_ == ENOTDIR ? Opened::NOT_FOUND : Opened::FAILED;
}

bool InputFile::kind(Kind& kind) {
    struct _stat64 st {};
    if (::_fstat64(handle_, &st) != 0) {
        error_ = errno;
        return false;
    }
    kind = (st.st_mode & _S_IFMT) == _S_IFREG   ? Kind::REGULAR
           : (st.st_mode & _S_IFMT) == _S_IFDIR ? Kind::FOLDER
                                                : Kind::OTHER;
    return true;
}

long InputFile::read_at(std::uint64_t at, void* data, std::size_t n) {
    // No positioned read in the C run-time: the position is restored after.
    const long long was = ::_telli64(handle_);
    if (was < 0 || ::_lseeki64(handle_, static_cast<long long>(at), SEEK_SET) < 0) {
        error_ = errno;
        return -1;
    }
    const int got = ::_read(handle_, data, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
    if (got < 0) error_ = errno;
    (void)::_lseeki64(handle_, was, SEEK_SET);
    return got;
}

bool InputFile::seek(std::uint64_t at) { return ::_lseeki64(handle_, static_cast<long long>(at), SEEK_SET) >= 0; }

PathKind path_kind(const std::string& path, int& err) {
    struct _stat64 st {};
    if (::_stat64(path.c_str(), &st) != 0) {
        err = errno;
        return PathKind::NONE;
    }
    const auto type = st.st_mode & _S_IFMT;
    return type == _S_IFREG ? PathKind::REGULAR : type == _S_IFDIR ? PathKind::FOLDER : PathKind::OTHER;
}

long write(int handle, const void* data, std::size_t n, int& err) {
    const int put = ::_write(handle, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
    if (put > 0) return put;
    err = put < 0 ? errno : ENOSPC;
    return -1;
}

long read(int handle, void* data, std::size_t n, int& err) {
    const int got = ::_read(handle, data, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
    if (got < 0) err = errno;
    return got;
}

// ---------------------------------------------------------------- standard streams

int standard_input() { return 0; }

bool wait_for_input(int ms) {
    return ::WaitForSingleObject(std_handle(STD_INPUT_HANDLE), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

// _isatty() is true for the NUL device too; only a console counts here.
bool stdin_is_terminal() { return is_console(STD_INPUT_HANDLE); }

bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

bool stderr_is_terminal() { return is_console(STD_ERROR_HANDLE); }

void write_line(std::FILE* stream, std::string_view line) {
    ::_lock_file(stream);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    ::_unlock_file(stream);
}

// Nothing to set aside yet: the Windows window layer will not start SDL.
StderrAside::StderrAside() = default;

void StderrAside::restore(bool) {}

void open_closed_standard_files() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) != -1) continue;
        const int opened = ::_open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
        if (opened >= 0 && opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
    }
}

int standard_output_error() { return ::_write(1, "", 0) < 0 ? errno : EIO; }

// ---------------------------------------------------------------- characters

// A file or a pipe gets the program's bytes as they are (its reader decides
// how to read them); a console is named by its output code page.
std::string terminal_charset() {
    return stdout_is_terminal() ? "CP" + std::to_string(::GetConsoleOutputCP()) : "CP932";
}

bool cp932_to_utf8(std::string_view bytes, std::string& out) {
    // The same limit as on Linux, so that both convert the same texts.
    char converted[1024];
    if (bytes.size() * 3 > sizeof converted) return false;
    if (bytes.empty()) return true;
    wchar_t wide[1024];
    const int n = ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                        wide, static_cast<int>(std::size(wide)));
    if (n <= 0) return false;
    const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide, n, converted, static_cast<int>(sizeof converted), nullptr,
                                        nullptr);
    if (m <= 0) return false;
    out.append(converted, static_cast<std::size_t>(m));
    return true;
}

// ---------------------------------------------------------------- memory

void* allocate_pages(std::size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);  // zeroed
}

void free_pages(void* p, std::size_t) { ::VirtualFree(p, 0, MEM_RELEASE); }

// ---------------------------------------------------------------- libraries

void* open_library(const char* name) { return ::LoadLibraryA(name); }

void* library_symbol(void* lib, const char* name) {
    const FARPROC f = ::GetProcAddress(static_cast<HMODULE>(lib), name);
    void* p = nullptr;
    static_assert(sizeof p == sizeof f);
    std::memcpy(&p, &f, sizeof p);
    return p;
}

// ---------------------------------------------------------------- processes

unsigned usable_processors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void set_environment(const char* name, const char* value) { ::_putenv_s(name, value); }

int closed_pipe_signal() { return 0; }

// ---------------------------------------------------------------- file names

// Drive d: is a drive of this system: the program's names are its paths.
std::string drive_d_folder() { return {}; }

std::string_view path_separators() { return "/\\"; }

void on_stop_signals(void (*handler)(int)) {
    // Windows has no SIGPIPE: a write to a closed pipe fails instead.
    for (const int s : {SIGINT, SIGTERM}) std::signal(s, handler);
}

}  // namespace kit::platform

// ---------------------------------------------------------------- the atomic write

namespace kit::detail {

namespace {


std::atomic<unsigned> g_temp_counter{0};

}  // namespace

// The stop signals are left as they are on Windows (signals is not used):
// Ctrl-C runs its handler on a thread of its own there, and the temporary
// file of an interrupted write stays behind. To be done with the console's
// control handler.
bool write_file_atomically(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                           std::string& reason, std::uint64_t, StopSignals) {
    const auto slash = path.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        reason = "permission denied";
        return false;
    }
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(::GetCurrentProcessId()) + "." +
               std::to_string(g_temp_counter.fetch_add(1)) + ".tmp";
        fd = ::_open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    FileSink sink(fd);
    bool ok = produce(sink) && sink.flush();
    int err = ok ? 0 : sink.error();
    if (::_close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        ok = false;
        err = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    if (!ok) {
        ::_unlink(temp.c_str());
        reason = err != 0 ? std::strerror(err) : "the data could not be written";
    }
    return ok;
}

}  // namespace kit::detail
