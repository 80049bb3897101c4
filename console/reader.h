// reader.h - list-directed input, the one reader behind the console and the
// AT data file.
//
// A source is read as records (lines). A line ends at LF; a CR LF pair ends
// a line just as LF does (files of this field are mostly written on
// Windows), and so does a CR that is the last byte of the source. The last
// line needs no line end.
//
// The grammar of one read statement, as Reader::begin() and the item()
// calls of one statement apply it:
//
//   - the statement starts at the start of a new record: the first one of
//     the source, or the record after the one the last statement ended in
//     (the rest of that record is skipped);
//   - values are separated by blanks (a space or a tab), a comma, a slash
//     or a line end; blanks around a comma belong to it; empty lines and
//     line ends between values are passed over;
//   - a slash ends the statement: the items still to come stay unchanged;
//   - a comma with no value before it (at the first item, or right after
//     another comma) is a null value: that item stays unchanged;
//   - a text value is bare (it ends at a blank, comma, slash or line end)
//     or enclosed in apostrophes or quotation marks, which are removed; in
//     an enclosed value a doubled delimiter stands for one delimiter and a
//     line end is passed over (the value goes on in the next record); the
//     delimiter must be followed by a separator. The value is cut to the
//     item's length or blank-padded to it;
//   - an integer value is
//         [+|-] digits [ . [digits] ]  or  [+|-] . digits
//     followed by an optional exponent  (D|E|Q|d|e|q) [+|-] digits;
//     a value with a decimal point or an exponent is truncated toward zero
//     (12.5 gives 12, -0.5 gives 0), computed exactly from its digits (no
//     floating point, so no locale's decimal comma and no rounding). A
//     value whose integer part lies outside -2147483648..2147483647 gives
//     OVERFLOW; any other character before the next separator gives
//     SYNTAX_ERROR.
//
// Errors are result codes, never exceptions; the caller turns them into the
// user's message. After an error the items of that statement are
// unspecified and the reader should not be used further.
//
// Left out on purpose: repeat counts (3*5), reals, logicals, complex values
// and the semicolon of decimal-comma mode; the program reads only texts and
// 4-byte integers.
//
// Nothing is allocated: a file source is read through a fixed buffer inside
// the Reader; a memory source is read in place and must outlive the Reader.
// Integer items of a file source have a fast path for plain integers (see
// item() below); a memory source, whose end the reader cannot mark, is read
// by the general rules alone, which give the same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace console {

enum class ReadStatus : int {
    OK = 0,
    END_OF_FILE,   // the source ended before the statement's items were read
    SYNTAX_ERROR,  // a value that is not one of the item's kind
    OVERFLOW,      // an integer value outside the 4-byte range
    IO_ERROR,      // the operating system failed to read the source
};

// One item of a read statement: a 4-byte integer or a fixed-length text.
class Target {
public:
    Target(std::int32_t& value) : int_(&value) {}  // NOLINT: implicit on purpose
    Target(char* text, std::size_t length) : text_(text), length_(length) {}
    std::int32_t* int_target() const { return int_; }
    char* text_target() const { return text_; }
    std::size_t text_length() const { return length_; }

private:
    std::int32_t* int_ = nullptr;
    char* text_ = nullptr;
    std::size_t length_ = 0;
};

class Reader {
public:
    // A reader with no source: every statement ends at END_OF_FILE.
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the size bytes at data (any bytes, NULs included), in place.
    void open_memory(const char* data, std::size_t size);
    // Reads the file descriptor fd (a file, a pipe or a terminal) through
    // the reader's own buffer. The reader does not close fd.
    void open_fd(int fd);

    // Starts one read statement (see the file comment).
    void begin();
    // The next item of the statement begun last. OK also when the item was
    // left unchanged by a slash or a null value.
    [[nodiscard]] inline ReadStatus item(std::int32_t& value);
    [[nodiscard]] ReadStatus item(char* text, std::size_t length);

    // One whole read statement: begin() and one item() per target, stopping
    // at the first failure.
    [[nodiscard]] ReadStatus read(std::span<const Target> targets);
    [[nodiscard]] ReadStatus read(std::initializer_list<Target> targets) {
        return read(std::span<const Target>(targets.begin(), targets.size()));
    }

    // errno of the failed system read after IO_ERROR, else 0.
    int io_errno() const { return errno_; }

    // Where a failed statement stopped, for the user's message:
    // line(), the 1-based line of the reading position; end_line(), after
    // END_OF_FILE, the last line of the source: the line the source ends
    // in, or the one its final line end closes (1 for an empty source);
    // ended_in_quote(), true after END_OF_FILE inside an apostrophe- or
    // quote-enclosed text (its delimiter in quote()); offending_value(),
    // after SYNTAX_ERROR or OVERFLOW of an integer item, the value's text up
    // to its separator, or its first SHOWN_BYTES bytes and "..." when it is
    // longer (however long: a value of a million digits is shown so too).
    // offending_value() reads on: call it last.
    static constexpr std::size_t SHOWN_BYTES = 40;
    long line() const;
    long end_line() const;
    bool ended_in_quote() const { return open_quote_ != 0; }
    char quote() const { return open_quote_; }
    std::string offending_value();

private:
    static constexpr std::size_t BUFFER = 65536;

    int peek();              // the next byte, or -1 at the end of the source
    int peek_second();       // the byte after it, or -1
    void advance() { ++cur_; }
    bool fill(std::size_t want);      // at least want bytes ahead, unless the source ends
    bool at_record_end();             // LF, CR LF, or CR as the source's last byte
    void take_record_end();
    bool at_separator();              // blank, comma, slash, record end or end of source
    bool skip_blanks_and_lines();     // false at the end of the source
    void skip_record();
    ReadStatus end_status() const { return errno_ != 0 ? ReadStatus::IO_ERROR : ReadStatus::END_OF_FILE; }
    // Shared start of item(): separators and null values. Returns true with
    // status OK when the item stays unchanged (slash, null) or on failure.
    bool before_value(ReadStatus& status);
    // item(value) past its fast path: every form the fast path leaves alone.
    [[nodiscard]] ReadStatus item_general(std::int32_t& value);

    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    int fd_ = -1;
    int errno_ = 0;
    bool eof_ = false;       // the file descriptor has reported its end
    bool started_ = false;   // a statement has begun on this source
    bool slash_ = false;     // the current statement met a slash
    bool pending_ = false;   // a value was read and its separator not yet taken
    bool marked_end_ = false;  // a file descriptor source: a NUL byte follows the buffer's contents
    bool fast_ = false;        // marked_end_ and no slash met: item(value) may take its fast path
    const char* base_ = nullptr;  // the first byte of the buffer's contents
    long lines_before_ = 0;       // line ends in the bytes read before base_
    const char* mark_ = nullptr;  // the start of the integer value being read, kept in the buffer
    // The first SHOWN_BYTES bytes of the integer value being read, once it
    // is too long to keep in the buffer (mark_ is then null); else empty.
    std::size_t head_size_ = 0;
    char head_[SHOWN_BYTES] = {};
    char last_dropped_ = 0;       // the byte before base_ in the source (0 at its start)
    char open_quote_ = 0;         // the delimiter of an enclosed text that met the end
    char buffer_[BUFFER + 1];  // and the NUL byte at end_
};

// The fast path of an integer item, inline in the caller's loop (a data file
// is some 32000 of them), over the bytes already in the buffer of a file
// descriptor source: blanks and line ends (LF, or CR LF with both bytes
// present), then an optional sign, at most 9 digits (so no overflow) and a
// separator (blank, comma, slash, LF, or CR LF). The NUL byte kept behind the
// buffer's contents stops every one of its loops, so none of them tests for
// the buffer's end. Nothing is consumed unless the whole of it matches, so
// every other form (a comma left over from the last value, a lone CR, a
// point, an exponent, the buffer's end, a memory source) takes item_general
// and gets exactly the same result.
inline ReadStatus Reader::item(std::int32_t& value) {
    if (fast_) {
        const char* p = cur_;
        std::uint32_t d;  // the byte at p less '0': a digit when at most 9
        for (;;) {  // the blanks and line ends before the value
            while (*p == ' ') ++p;
            d = static_cast<unsigned char>(*p) - std::uint32_t('0');
            if (d <= 9) break;
            if (*p == '\n' || *p == '\t') {
                ++p;
            } else if (*p == '\r' && p[1] == '\n') {  // p[1] is at worst the end's NUL
                p += 2;
            } else {
                break;
            }
        }
        const bool minus = *p == '-';
        if (d > 9) {  // a sign, or a form the general rules take
            if (!minus && *p != '+') return item_general(value);
            d = static_cast<unsigned char>(*++p) - std::uint32_t('0');
        }
        const char* const digits = p;
        std::uint32_t v = 0;
        for (; d <= 9; d = static_cast<unsigned char>(*++p) - std::uint32_t('0')) {
            v = v * 10 + d;  // wraps past 9 digits, which are refused below
        }
        // One test for the six separators: their bits in a 64-bit word
        // indexed by the byte (all of them are below 64; the NUL is none).
        constexpr std::uint64_t kSeparators = (1ull << ' ') | (1ull << '\r') | (1ull << '\n') | (1ull << ',') |
                                              (1ull << '\t') | (1ull << '/');
        const auto b = static_cast<unsigned char>(*p);
        const std::size_t n = static_cast<std::size_t>(p - digits);
        if (n - 1 < 9 && b < 64 && ((kSeparators >> b) & 1u) != 0 && (b != '\r' || p[1] == '\n')) {
            cur_ = p;
            value = minus ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v);
            pending_ = true;
            return ReadStatus::OK;
        }
    }
    return item_general(value);
}

}  // namespace console
