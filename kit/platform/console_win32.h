// console_win32.h - the Windows console's code pages and conversions, behind
// the standard streams and characters of platform.h (platform_win32.cpp).
// Declared here for their tests, and for whatever else must agree with the
// console on the code page of a typed text (a file name made of it).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform.h"

namespace kit::platform::win32 {

// The code page of the user's texts: the console's input code page (what
// the user types arrives in it, and the console shows it), or the ANSI code
// page when the program has no console.
unsigned user_code_page();

// char_length of platform.h in the code page numbered code_page: a lead
// byte of a double-byte code page (IsDBCSLeadByteEx) and a trail byte
// (0x40 or above, but 0x7F and 0xFF) make one character of 2 bytes, so that
// a trail byte 0x5C (in 表 and 能) is never taken for a backslash; a lead
// byte with nothing after it is a character cut short. Code page 65001 by
// the rules of UTF-8; any other code page has characters of one byte.
std::size_t char_length(unsigned code_page, std::string_view text, std::size_t at);

// Appends the pieces as UTF-16 to out: the program's pieces from code page
// 932, the others from user_code_page (bytes that are not of it become the
// replacement character).
void append_utf16(std::span<const LinePiece> pieces, unsigned user_code_page, std::wstring& out);

// The console's input as bytes: the UTF-16 text the console gives
// (ReadConsoleW) converted to the code page given, chunk by chunk. A
// character never comes apart: a surrogate pair split between two chunks is
// converted whole, and the bytes of a double-byte character are handed out
// in order however small the reads. A line that starts with Ctrl-Z ends the
// input, as at the Windows command prompt.
class ConsoleBytes {
public:
    explicit ConsoleBytes(unsigned code_page) : code_page_(code_page) {}
    // Converts one chunk read from the console (nothing after the end).
    void add(std::wstring_view chunk);
    // Moves up to n of the bytes converted so far to data; the count moved.
    std::size_t take(char* data, std::size_t n);
    bool has_bytes() const { return taken_ < bytes_.size(); }
    bool ended() const { return ended_; }
    void end() { ended_ = true; }

private:
    unsigned code_page_;
    std::string bytes_;      // converted, from taken_ on not yet handed out
    std::size_t taken_ = 0;
    wchar_t high_ = 0;       // a high surrogate that ended the last chunk
    bool line_start_ = true;
    bool ended_ = false;
};

// Reads up to n bytes of standard input, a console, as bytes of the user's
// code page (read() hands fd 0 here when it is a console): the count, 0 at the
// end of input, -1 with err set on failure.
long read_console(void* data, std::size_t n, int& err);

}  // namespace kit::platform::win32
