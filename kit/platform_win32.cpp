// platform_win32.cpp - the system services of platform.h on Windows, files
// and file names aside (files_win32.cpp).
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

HANDLE std_handle(DWORD which) { return ::GetStdHandle(which); }

bool is_console(DWORD which) {
    DWORD mode = 0;
    const HANDLE h = std_handle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

}  // namespace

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

void on_stop_signals(void (*handler)(int)) {
    // Windows has no SIGPIPE: a write to a closed pipe fails instead.
    for (const int s : {SIGINT, SIGTERM}) std::signal(s, handler);
}

}  // namespace kit::platform
