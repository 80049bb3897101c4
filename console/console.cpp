// console.cpp - list-directed output to standard output, the conversion of
// the program's Shift JIS texts, and the console's read statement.
//
// A line is formed in its writer's reused buffer and handed on with one call;
// on stdout it is buffered by the C stream, so output costs one copy per line.
#include "console.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "platform.h"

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
    // Not convertible (no converter, or not CP932 after all): the bytes as they are.
    if (!kit::platform::cp932_to_utf8(bytes, out)) out += bytes;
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
            if (it.has_utf8()) {
                line += it.utf8();
            } else {
                append_cp932_as_utf8(it.text(), line);
            }
        } else {
            line += it.text();
        }
    }
}

void line_pieces(std::initializer_list<Item> items, std::string_view line,
                 std::vector<kit::platform::LinePiece>& pieces) {
    pieces.clear();
    std::size_t at = 1;    // where the item's bytes start in line (after the blank)
    std::size_t from = 0;  // where the text not yet in a piece starts
    for (const Item& it : items) {
        const std::size_t n = it.is_int() ? 12 : it.text().size();
        if (it.is_sjis()) {
            if (at > from) pieces.push_back({line.substr(from, at - from)});
            pieces.push_back({line.substr(at, n), true});
            from = at + n;
        }
        at += n;
    }
    if (line.size() > from) pieces.push_back({line.substr(from)});
}

}  // namespace detail

namespace {

// Decided at the first Japanese text, after kit::run_program set the locale.
bool convert_sjis() {
    static const bool convert = !detail::charset_is_sjis(kit::platform::terminal_charset());
    return convert;
}

bool any_sjis(std::initializer_list<Item> items) {
    for (const Item& it : items)
        if (it.is_sjis()) return true;
    return false;
}

// Decided at the first line written.
bool stdout_takes_characters() {
    static const bool characters = kit::platform::stdout_takes_characters();
    return characters;
}

}  // namespace

void StdoutWriter::record(std::string_view line) {
    if (stdout_takes_characters()) {
        const kit::platform::LinePiece piece{line};
        kit::platform::write_console_line({&piece, 1});
    } else {
        kit::platform::write_line(stdout, line);
    }
}

bool StdoutWriter::record_items(std::initializer_list<Item> items) {
    if (!stdout_takes_characters()) return false;
    detail::format_line(items, false, scratch());
    detail::line_pieces(items, scratch(), pieces_);
    kit::platform::write_console_line(pieces_);
    return true;
}

void write(Writer& out, std::initializer_list<Item> items) {
    if (out.record_items(items)) return;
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
        input.open_fd(kit::platform::standard_input());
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
