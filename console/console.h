// console.h - the console dialogue: list-directed output and input.
//
// Output: each write statement is one line starting with one blank; text
// items go out unchanged with no separator, a 4-byte integer right-justified
// in 12 characters; a single empty text gives a line of one blank. The lines
// of a run go to that run's Writer; the dialogue's is standard output
// (StdoutWriter), as are the statements without a writer (the banner). They
// go through the C stream stdout, so they are buffered; console::read()
// flushes before it waits for the user, an error report before it is
// written, and the program's end flushes what is left.
//
// The program's Japanese texts are Shift JIS (code page 932) bytes, marked
// with sjis(). They go out as they are when the locale's character set is
// Shift JIS or CP932 and are converted from CP932 to UTF-8 otherwise: a
// ProgramText (cp932.h) carries its UTF-8 form, made at build time; other
// bytes are converted as they are written (kit::platform::cp932_to_utf8). Every
// other text (a typed file name, for instance) is already in the terminal's
// character set and goes out unchanged. A console that is written in
// characters (Windows) gets each line as its pieces instead, every piece
// converted from its own character set (kit::platform::write_console_line).
//
// Input: console::read() is one list-directed read statement from standard
// input; the reading rules live in reader.h and serve the AT data file too.
//
// Left out on purpose: any other item kind (reals, logicals, repeat counts);
// the program writes and reads only texts and 4-byte integers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cp932.h"
#include "platform.h"
#include "reader.h"

namespace console {

// One list-directed output item: a text or a 4-byte integer.
class Item {
public:
    Item(std::string_view text) : text_(text), kind_(Kind::TEXT) {}  // NOLINT: implicit on purpose
    Item(const char* text) : text_(text), kind_(Kind::TEXT) {}       // NOLINT
    Item(std::int32_t value) : value_(value), kind_(Kind::INT) {}    // NOLINT
    bool is_int() const { return kind_ == Kind::INT; }
    bool is_sjis() const { return kind_ == Kind::SJIS; }
    std::string_view text() const { return text_; }
    std::int32_t value() const { return value_; }
    // A Shift JIS text's UTF-8 form, where it was made at build time.
    bool has_utf8() const { return has_utf8_; }
    std::string_view utf8() const { return utf8_; }

private:
    enum class Kind { TEXT, SJIS, INT };
    Item(std::string_view text, Kind kind) : text_(text), kind_(kind) {}
    friend Item sjis(std::string_view bytes);
    template <std::size_t N>
    friend Item sjis(const ProgramText<N>& text);

    std::string_view text_;
    std::string_view utf8_;
    std::int32_t value_ = 0;
    Kind kind_;
    bool has_utf8_ = false;
};

// A text item of the program's own Shift JIS bytes (see the file comment).
inline Item sjis(std::string_view bytes) { return Item(bytes, Item::Kind::SJIS); }
// The same for a text with its UTF-8 form; text must outlive the item.
template <std::size_t N>
Item sjis(const ProgramText<N>& text) {
    Item item(text.cp932(), Item::Kind::SJIS);
    item.utf8_ = text.utf8();
    item.has_utf8_ = true;
    return item;
}

// Where the console lines of one run go. One writer serves one run at a
// time (it keeps the buffer its lines are formed in); writers of different
// runs may be used from different threads at once.
class Writer {
public:
    virtual ~Writer() = default;
    // One whole line, without its line end.
    virtual void record(std::string_view line) = 0;
    // One write statement's line, for a writer that takes the items rather
    // than the bytes of the line; false (nothing written) when it does not,
    // and the line is then formed and record()ed.
    virtual bool record_items(std::initializer_list<Item> items) {
        (void)items;
        return false;
    }
    // The buffer a write statement forms its line in; reused, so it grows only at first.
    std::string& scratch() { return scratch_; }

private:
    std::string scratch_;
};

// The dialogue's writer: each line to the C stream stdout at once (locked per
// line, so lines of two writers on stdout never mix within a line); to a
// console written in characters, as the line's pieces.
class StdoutWriter final : public Writer {
public:
    void record(std::string_view line) override;
    bool record_items(std::initializer_list<Item> items) override;

private:
    std::vector<kit::platform::LinePiece> pieces_;
};

// Collects the lines in memory, each with its line end, to be printed whole.
class LineCollector final : public Writer {
public:
    void record(std::string_view line) override {
        text.append(line);
        text.push_back('\n');
    }
    std::string text;
};

// One list-directed write statement: one console line, to out.
void write(Writer& out, std::initializer_list<Item> items);

// One formatted record, written as it stands (the caller lays out every column).
void write_record(Writer& out, std::string_view record);

// The same two on standard output (the dialogue's own lines: the banner).
void write(std::initializer_list<Item> items);
void write_record(std::string_view record);

// Hands every buffered line to the terminal or file behind standard output.
void flush();

// One list-directed read statement from standard input (reader.h), after
// the buffered output has been flushed. The console's reading position is
// kept from one statement to the next.
[[nodiscard]] ReadStatus read(std::initializer_list<Target> items);

// The console's reader, for the message after a failed read (its io_errno()
// and ended_in_quote()).
const Reader& input();

namespace detail {

// The line of one write statement, without its line end. Shift JIS items are
// converted to UTF-8 when convert_sjis is true.
void format_line(std::initializer_list<Item> items, bool convert_sjis, std::string& line);

// The pieces of line, formed by format_line(items, false, line): the
// program's Shift JIS items marked, the text between them in pieces of its
// own. They point into line.
void line_pieces(std::initializer_list<Item> items, std::string_view line,
                 std::vector<kit::platform::LinePiece>& pieces);

// True when the character set named by codeset (as
// kit::platform::terminal_charset() gives it) is Shift JIS or CP932, so that the program's bytes need no
// conversion. Case, '-' and '_' are ignored: "SHIFT_JIS", "sjis", "CP932".
bool charset_is_sjis(std::string_view codeset);

// Appends the CP932 bytes converted to UTF-8; where the conversion is not
// available or fails, appends the bytes unchanged. Any thread may call it.
void append_cp932_as_utf8(std::string_view bytes, std::string& out);

}  // namespace detail

}  // namespace console
