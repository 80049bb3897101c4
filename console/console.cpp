// console.cpp - list-directed output to standard output, the conversion of
// the program's Shift JIS texts, and the console's read statement.
//
// A line is formed in its writer's reused buffer and handed on with one call;
// on stdout it is buffered by the C stream, so output costs one copy per line.
#include "console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace console {

namespace detail {

bool charset_is_sjis(std::string_view codeset) {
    std::string name;
    for (char c : codeset) {
        if (c == '-' || c == '_') continue;
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "MS932" ||
           name == "WINDOWS31J" || name == "IBM943";
}

void append_cp932_as_utf8(std::string_view bytes, std::string& out) {
    // One converter for the process, used under its lock: iconv keeps its
    // shift state in the descriptor, so two threads must not convert at once.
    // The program converts only its few banner texts, so the lock is never
    // contended for long.
    static const iconv_t cd = iconv_open("UTF-8", "CP932");
    static std::mutex cd_lock;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out += bytes;
        return;
    }
    // The program's texts are short; a CP932 character of 2 bytes becomes
    // at most 3 bytes of UTF-8, one byte at most 3 as well.
    char converted[1024];
    if (bytes.size() * 3 > sizeof converted) {
        out += bytes;
        return;
    }
    const std::lock_guard lock(cd_lock);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    char* in = const_cast<char*>(bytes.data());     // iconv's signature wants char**
    std::size_t in_left = bytes.size();
    char* to = converted;
    std::size_t out_left = sizeof converted;
    if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1)) {
        out += bytes;  // not CP932 after all: the bytes as they are
        return;
    }
    out.append(converted, static_cast<std::size_t>(to - converted));
}

void format_line(std::initializer_list<Item> items, bool convert_sjis, std::string& line) {
    line.assign(1, ' ');
    for (const Item& it : items) {
        if (it.is_int()) {
            char digits[12];
            const auto res = std::to_chars(digits, digits + sizeof digits, it.value());
            const std::size_t n = static_cast<std::size_t>(res.ptr - digits);
            line.append(12 - n, ' ');  // right-justified in 12: the widest value has 11 characters
            line.append(digits, n);
        } else if (it.is_sjis() && convert_sjis) {
            append_cp932_as_utf8(it.text(), line);
        } else {
            line += it.text();
        }
    }
}

}  // namespace detail

namespace {

// Decided at the first Japanese text, after kit::run_program set the locale.
bool convert_sjis() {
    static const bool convert = !detail::charset_is_sjis(nl_langinfo(CODESET));
    return convert;
}

bool any_sjis(std::initializer_list<Item> items) {
    for (const Item& it : items)
        if (it.is_sjis()) return true;
    return false;
}

}  // namespace

void StdoutWriter::record(std::string_view line) {
    flockfile(stdout);
    fwrite_unlocked(line.data(), 1, line.size(), stdout);
    putc_unlocked('\n', stdout);
    funlockfile(stdout);
}

void write(Writer& out, std::initializer_list<Item> items) {
    detail::format_line(items, any_sjis(items) && convert_sjis(), out.scratch());
    out.record(out.scratch());
}

void write_record(Writer& out, std::string_view record) { out.record(record); }

void write(std::initializer_list<Item> items) {
    StdoutWriter out;
    write(out, items);
}

void write_record(std::string_view record) {
    StdoutWriter out;
    out.record(record);
}

void flush() { std::fflush(stdout); }

namespace {
Reader& console_input() {
    static Reader input;
    static bool opened = false;
    if (!opened) {
        input.open_fd(STDIN_FILENO);
        opened = true;
    }
    return input;
}
}  // namespace

ReadStatus read(std::initializer_list<Target> items) {
    Reader& input = console_input();
    flush();
    return input.read(items);
}

const Reader& input() { return console_input(); }

}  // namespace console
