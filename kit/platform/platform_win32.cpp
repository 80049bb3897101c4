// platform_win32.cpp - the system services of platform.h on Windows, files
// and file names aside (files_win32.cpp).
//
// A console is written and read in UTF-16 (WriteConsoleW, ReadConsoleW), so
// that the program's code page 932 texts read right whatever the console's
// code page; what the user types arrives as bytes of the console's code page
// (console_win32.h). A file or a pipe gets and gives bytes as they are.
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
#include <mutex>
#include <thread>
#include <vector>

#include "files.h"
#include "console_win32.h"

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

// In binary mode, so that the reader gets a CR LF of a pipe or a file as it
// is (and a Ctrl-Z as data), as on Linux.
int standard_input() {
    static const int binary = ::_setmode(0, _O_BINARY);
    (void)binary;
    return 0;
}

namespace {

HANDLE crt_handle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool is_console_handle(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// What was read from the console and not yet handed out: one for the
// process, as the console is.
struct ConsoleInput {
    std::mutex lock;
    win32::ConsoleBytes bytes{win32::user_code_page()};
};

ConsoleInput& console_input() {
    static ConsoleInput input;
    return input;
}

}  // namespace

long win32::read_console(void* data, std::size_t n, int& err) {
    ConsoleInput& in = console_input();
    const std::lock_guard hold(in.lock);
    while (!in.bytes.has_bytes() && !in.bytes.ended()) {
        wchar_t chunk[512];
        DWORD got = 0;
        if (::ReadConsoleW(crt_handle(0), chunk, static_cast<DWORD>(std::size(chunk)), &got, nullptr) == 0) {
            err = EIO;
            return -1;
        }
        // Nothing read: the read was interrupted (Ctrl-C, Ctrl-Break).
        if (got == 0) in.bytes.end();
        in.bytes.add(std::wstring_view(chunk, got));
    }
    return static_cast<long>(in.bytes.take(static_cast<char*>(data), n));
}

bool wait_for_input(int ms) {
    return ::WaitForSingleObject(std_handle(STD_INPUT_HANDLE), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

// _isatty() is true for the NUL device too; only a console counts here.
bool stdin_is_terminal() { return is_console(STD_INPUT_HANDLE); }

bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

bool stderr_is_terminal() { return is_console(STD_ERROR_HANDLE); }

bool stdout_is_pipe() { return ::GetFileType(std_handle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE; }

unsigned stderr_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(std_handle(STD_ERROR_HANDLE), &info)) return 0;
    return unsigned(info.srWindow.Right - info.srWindow.Left + 1);
}

void write_line(std::FILE* stream, std::string_view line) {
    ::_lock_file(stream);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    ::_unlock_file(stream);
}

bool stdout_takes_characters() { return is_console_handle(crt_handle(::_fileno(stdout))); }

namespace {

// Writes text to h, the console of stream, under the C stream's lock, the
// stream flushed first so that the lines stay in the order they were
// written; false when nothing of a text could be written.
bool write_wide(std::FILE* stream, HANDLE h, std::wstring_view text) {
    ::_lock_file(stream);
    std::fflush(stream);
    std::size_t at = 0;
    while (at < text.size()) {
        DWORD put = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
        if (::WriteConsoleW(h, text.data() + at, chunk, &put, nullptr) == 0 || put == 0) break;
        at += put;
    }
    ::_unlock_file(stream);
    return at > 0 || text.empty();
}

}  // namespace

void write_console_line(std::span<const LinePiece> pieces) {
    std::wstring text;
    win32::append_utf16(pieces, win32::user_code_page(), text);
    text += L"\r\n";  // the line end of the C stream's text mode
    if (write_wide(stdout, crt_handle(::_fileno(stdout)), text)) return;
    // Not a console after all, or it failed: the bytes through the stream,
    // which then keeps the error for the program's end.
    ::_lock_file(stdout);
    for (const LinePiece& p : pieces) std::fwrite(p.bytes.data(), 1, p.bytes.size(), stdout);
    std::fputc('\n', stdout);
    ::_unlock_file(stdout);
}

bool write_console_text(std::FILE* stream, std::string_view text, bool utf8) {
    const HANDLE h = crt_handle(::_fileno(stream));
    if (!is_console_handle(h)) return false;
    const unsigned code_page = utf8 ? CP_UTF8 : win32::user_code_page();
    std::wstring wide;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const LinePiece line{text.substr(at, end - at)};
        win32::append_utf16({&line, 1}, code_page, wide);
        if (end == text.size()) break;
        wide += L"\r\n";
        at = end + 1;
    }
    return write_wide(stream, h, wide);
}

namespace {

// The characters of text in the code page; a byte that starts no valid
// character becomes the Latin-1 character of its value, or replacement when
// that is not 0.
std::u32string code_page_characters(unsigned code_page, std::string_view text, char32_t replacement) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = win32::char_length(code_page, text, at);
        if (n == 0) n = 1;  // cut short: its bytes one by one
        wchar_t wide[2] = {};
        const int got = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data() + at, static_cast<int>(n),
                                              wide, 2);
        if (got == 1 && wide[0] != 0) {
            out.push_back(static_cast<char32_t>(wide[0]));
        } else if (got == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) +
                          (static_cast<char32_t>(wide[1]) - 0xDC00));
        } else {
            out.push_back(replacement != 0 ? replacement : static_cast<unsigned char>(text[at]));
            n = 1;
        }
        at += n;
    }
    return out;
}

}  // namespace

std::u32string text_characters(std::string_view text) {
    return code_page_characters(win32::user_code_page(), text, 0);
}

// The command line's names come in UTF-16 and are kept as UTF-8 (command_line):
// their characters are those, not the code page's.
std::u32string path_characters(std::string_view path) { return code_page_characters(CP_UTF8, path, U'\uFFFD'); }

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

std::size_t char_length(std::string_view text, std::size_t at) {
    return win32::char_length(win32::user_code_page(), text, at);
}

namespace win32 {

unsigned user_code_page() {
    const UINT console = ::GetConsoleCP();
    return console != 0 ? console : ::GetACP();
}

namespace {

// UTF-8 by its rules (as the C library's mbrlen reads it): the bytes that
// may follow each lead byte, no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (at + k >= text.size()) return 0;
        const auto c = static_cast<unsigned char>(text[at + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 1;
    }
    return need + 1;
}

// Bytes that are not of the code page become replacement characters.
void append_converted(unsigned code_page, std::string_view bytes, std::wstring& out) {
    if (bytes.empty()) return;
    const int in = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(code_page, 0, bytes.data(), in, nullptr, 0);
    if (n <= 0) {
        // A code page this system does not have: one replacement character a byte.
        out.append(bytes.size(), L'\xFFFD');
        return;
    }
    const std::size_t from = out.size();
    out.resize(from + static_cast<std::size_t>(n));
    ::MultiByteToWideChar(code_page, 0, bytes.data(), in, out.data() + from, n);
}

}  // namespace

std::size_t char_length(unsigned code_page, std::string_view text, std::size_t at) {
    if (code_page == CP_UTF8) return utf8_length(text, at);
    const auto b = static_cast<unsigned char>(text[at]);
    if (::IsDBCSLeadByteEx(code_page, b) == 0) return 1;
    if (at + 1 == text.size()) return 0;
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return trail >= 0x40 && trail != 0x7F && trail != 0xFF ? 2 : 1;
}

void append_utf16(std::span<const LinePiece> pieces, unsigned user_code_page, std::wstring& out) {
    for (const LinePiece& p : pieces) append_converted(p.program_cp932 ? 932 : user_code_page, p.bytes, out);
}

void ConsoleBytes::add(std::wstring_view chunk) {
    if (ended_) return;
    std::wstring text;
    if (high_ != 0) text.push_back(high_);
    high_ = 0;
    text.append(chunk);
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        high_ = text.back();
        text.pop_back();
    }
    // A line that starts with Ctrl-Z ends the input there.
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (line_start_ && text[k] == 0x1A) {
            text.resize(k);
            ended_ = true;
            break;
        }
        line_start_ = text[k] == L'\n';
    }
    if (taken_ == bytes_.size()) {
        bytes_.clear();
        taken_ = 0;
    }
    if (text.empty()) return;
    const int in = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(code_page_, 0, text.data(), in, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    const std::size_t from = bytes_.size();
    bytes_.resize(from + static_cast<std::size_t>(n));
    ::WideCharToMultiByte(code_page_, 0, text.data(), in, bytes_.data() + from, n, nullptr, nullptr);
}

std::size_t ConsoleBytes::take(char* data, std::size_t n) {
    const std::size_t k = std::min(n, bytes_.size() - taken_);
    std::memcpy(data, bytes_.data() + taken_, k);
    taken_ += k;
    return k;
}

}  // namespace win32

// ---------------------------------------------------------------- memory

void* allocate_pages(std::size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);  // zeroed
}

void free_pages(void* p, std::size_t) { ::VirtualFree(p, 0, MEM_RELEASE); }

// The process heap gives back what it can on its own.
void release_free_memory() {}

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

namespace {

// The stop handler that the console's end calls (set once, before a batch).
std::atomic<void (*)(int)> g_console_end_stop{nullptr};

// The console's window closed, a logoff, a shutdown: the batch stops as on a
// hangup, and this thread, which Windows runs the handler on, holds the
// process while the files in flight finish and the program writes its
// summary and ends on its own. Windows ends the process when the handler
// returns, and in any case after a few seconds (5 for a closed console), so
// that is all the time there is. Windows sends the logoff and the shutdown
// only to a console program that loads neither user32 nor gdi32; this one
// draws its glyphs with GDI, so it gets them as a window program would (as
// messages to a window, which the command line has not): they end it as
// before.
BOOL WINAPI stop_on_console_end(DWORD event) {
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) return FALSE;
    if (void (*const handler)(int) = g_console_end_stop.load()) handler(1);  // SIGHUP's number on POSIX: status 129
    ::Sleep(20000);
    return FALSE;
}

}  // namespace

void on_stop_signals(void (*handler)(int)) {
    // Windows has no SIGPIPE: a write to a closed pipe fails instead.
    for (const int s : {SIGINT, SIGTERM}) std::signal(s, handler);
    g_console_end_stop.store(handler);
    ::SetConsoleCtrlHandler(stop_on_console_end, TRUE);
}

}  // namespace kit::platform
