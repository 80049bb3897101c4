// reader.cpp - list-directed input over a memory buffer or a file descriptor.
//
// The reader walks the source byte by byte with one byte of look-ahead
// beyond the current one (for CR LF). Nothing is read ahead of the value
// being read except that look-ahead, so a console statement never waits
// for input it does not need, and the rest of a record is skipped only when
// the next statement begins. The grammar is written down in reader.h.
// Blanks, line ends and plain integers have fast paths over the bytes already
// in the buffer; they never read more and fall back to the byte-by-byte
// rules for anything they do not recognise.
#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.h"

namespace console {

namespace {

// The first byte at or after p (before e) that is not a blank, an LF, or a
// CR LF pair with both bytes before e: the fast skip over the bytes already
// in the buffer. A lone CR, or a CR whose LF is not yet read, stops it.
inline const char* skip_buffered_blanks(const char* p, const char* const e) {
    while (p != e) {
        const char b = *p;
        if (b == ' ' || b == '\t' || b == '\n') {
            ++p;
        } else if (b == '\r' && e - p >= 2 && p[1] == '\n') {
            p += 2;
        } else {
            break;
        }
    }
    return p;
}

// The LF bytes in [p, e): in blocks of up to 255 bytes counted in one
// byte each, which the compiler does many at a time.
long count_line_ends(const char* p, const char* const e) {
    long lines = 0;
    while (p != e) {
        const std::size_t block = std::min<std::size_t>(static_cast<std::size_t>(e - p), 255);
        unsigned char in_block = 0;
        for (std::size_t i = 0; i < block; ++i) in_block = static_cast<unsigned char>(in_block + (p[i] == '\n'));
        lines += in_block;
        p += block;
    }
    return lines;
}

}  // namespace

void Reader::open_memory(const char* data, std::size_t size) {
    cur_ = base_ = data;
    lines_before_ = 0;
    mark_ = nullptr;
    head_size_ = 0;
    last_dropped_ = 0;
    open_quote_ = 0;
    end_ = data + size;
    fd_ = -1;
    errno_ = 0;
    eof_ = true;  // nothing beyond the buffer
    started_ = slash_ = pending_ = false;
    marked_end_ = fast_ = false;  // the bytes are not ours to mark the end with
}

void Reader::open_fd(int fd) {
    cur_ = end_ = base_ = buffer_;
    lines_before_ = 0;
    mark_ = nullptr;
    head_size_ = 0;
    last_dropped_ = 0;
    open_quote_ = 0;
    fd_ = fd;
    errno_ = 0;
    eof_ = false;
    started_ = slash_ = pending_ = false;
    marked_end_ = true;
    fast_ = false;  // until a statement begins
    buffer_[0] = '\0';
}

bool Reader::fill(std::size_t want) {
    std::size_t have = static_cast<std::size_t>(end_ - cur_);
    if (have >= want) return true;
    if (eof_ || fd_ < 0) return false;
    // Keep the unread tail at the start of the buffer, then read behind it;
    // the start of an integer value being read stays too, for its message;
    // of a value too long to keep, only the first bytes its message shows.
    if (mark_ != nullptr && cur_ - mark_ > 64) {
        std::memcpy(head_, mark_, SHOWN_BYTES);
        head_size_ = SHOWN_BYTES;
        mark_ = nullptr;
    }
    const char* keep = mark_ != nullptr ? mark_ : cur_;
    lines_before_ += count_line_ends(base_, keep);
    if (keep != base_) last_dropped_ = keep[-1];
    const std::size_t kept = static_cast<std::size_t>(cur_ - keep);
    have += kept;
    if (have > 0 && keep != buffer_) std::memmove(buffer_, keep, have);
    if (mark_ != nullptr) mark_ = buffer_;
    base_ = buffer_;
    cur_ = buffer_ + kept;
    end_ = buffer_ + have;
    want += kept;
    bool got = true;
    while (have < want) {
        int err = 0;
        const long n = kit::platform::read(fd_, buffer_ + have, BUFFER - have, err);  // retries EINTR
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            end_ = buffer_ + have;
        } else {
            if (n < 0) errno_ = err != 0 ? err : EIO;
            eof_ = true;
            got = false;
            break;
        }
    }
    buffer_[have] = '\0';  // the end's mark for the integer fast path
    return got;
}

int Reader::peek() {
    if (cur_ == end_ && !fill(1)) return -1;
    return static_cast<unsigned char>(*cur_);
}

int Reader::peek_second() {
    if (!fill(2)) return -1;
    return static_cast<unsigned char>(cur_[1]);
}

bool Reader::at_record_end() {
    const int c = peek();
    if (c == '\n') return true;
    if (c != '\r') return false;
    const int next = peek_second();
    return next == '\n' || next < 0;
}

void Reader::take_record_end() {
    if (peek() == '\r') advance();
    if (peek() == '\n') advance();
}

bool Reader::at_separator() {
    const int c = peek();
    return c < 0 || c == ' ' || c == '\t' || c == ',' || c == '/' || at_record_end();
}

bool Reader::skip_blanks_and_lines() {
    for (;;) {
        // Fast path over what the buffer holds; anything else (a lone CR,
        // the buffer's end) goes through the byte-by-byte rules below.
        cur_ = skip_buffered_blanks(cur_, end_);
        const int c = peek();
        if (c < 0) return false;
        if (c == ' ' || c == '\t') {
            advance();
        } else if (at_record_end()) {
            take_record_end();
        } else {
            return true;
        }
    }
}

void Reader::skip_record() {
    for (;;) {
        const int c = peek();
        if (c < 0) return;
        advance();
        if (c == '\n') return;
    }
}

void Reader::begin() {
    if (started_) skip_record();
    started_ = true;
    slash_ = false;
    fast_ = marked_end_;
    pending_ = false;
}

bool Reader::before_value(ReadStatus& status) {
    status = ReadStatus::OK;
    if (slash_) return true;
    if (!skip_blanks_and_lines()) {
        status = end_status();
        return true;
    }
    if (pending_) {
        // The separator after the last value: blanks and line ends are
        // behind us; a comma belongs to them, a slash is taken below.
        pending_ = false;
        if (peek() == ',') {
            advance();
            if (!skip_blanks_and_lines()) {
                status = end_status();
                return true;
            }
        }
    }
    const int c = peek();
    if (c == '/') {
        advance();
        slash_ = true;
        fast_ = false;
        return true;
    }
    if (c == ',') {  // null value; this comma is its separator
        advance();
        return true;
    }
    return false;
}

// The general path of an integer item (the fast path is inline in reader.h).
ReadStatus Reader::item_general(std::int32_t& value) {
    ReadStatus status;
    mark_ = nullptr;
    head_size_ = 0;
    if (before_value(status)) return status;
    mark_ = cur_;

    // The value is 0.d1 d2 d3 ... x 10^e10 with d1 the first non-zero digit.
    // Only the first 20 significant digits are kept: an integer part longer
    // than 10 digits overflows anyway.
    constexpr int KEEP = 20;
    int sig[KEEP];
    int nsig = 0;
    long e10 = 0;
    bool any_sig = false, mantissa = false, point = false, negative = false;

    int c = peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        advance();
    }
    for (;;) {
        c = peek();
        if (c >= '0' && c <= '9') {
            mantissa = true;
            if (any_sig || c != '0') {
                any_sig = true;
                if (nsig < KEEP) sig[nsig++] = c - '0';
                if (!point) ++e10;
            } else if (point) {
                --e10;  // a zero between the point and the first significant digit
            }
            advance();
        } else if (c == '.' && !point) {
            point = true;
            advance();
        } else {
            break;
        }
    }
    if (!mantissa) return ReadStatus::SYNTAX_ERROR;
    c = peek();
    if (c == 'E' || c == 'D' || c == 'Q' || c == 'e' || c == 'd' || c == 'q') {
        advance();
        bool exp_negative = false;
        c = peek();
        if (c == '+' || c == '-') {
            exp_negative = c == '-';
            advance();
        }
        long exponent = 0;
        bool exp_digits = false;
        for (c = peek(); c >= '0' && c <= '9'; c = peek()) {
            exp_digits = true;
            if (exponent < 1000000) exponent = exponent * 10 + (c - '0');  // capped: far past any range
            advance();
        }
        if (!exp_digits) return ReadStatus::SYNTAX_ERROR;
        e10 += exp_negative ? -exponent : exponent;
    }
    if (!at_separator()) return ReadStatus::SYNTAX_ERROR;

    // Truncation toward zero: the integer part is the first e10 digits.
    std::int64_t magnitude = 0;
    if (any_sig && e10 > 0) {
        if (e10 > 10) return ReadStatus::OVERFLOW;  // at least 10^10
        for (long i = 0; i < e10; ++i) magnitude = magnitude * 10 + (i < nsig ? sig[i] : 0);
    }
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    if (magnitude > limit) return ReadStatus::OVERFLOW;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    pending_ = true;
    mark_ = nullptr;
    return ReadStatus::OK;
}

ReadStatus Reader::item(char* text, std::size_t length) {
    ReadStatus status;
    if (before_value(status)) return status;

    std::size_t n = 0;
    const auto put = [&](int ch) {
        if (n < length) text[n] = static_cast<char>(ch);
        ++n;
    };
    const int c = peek();
    if (c == '\'' || c == '"') {
        const int delimiter = c;
        advance();
        for (;;) {
            if (at_record_end()) {  // the value goes on in the next record
                take_record_end();
                continue;
            }
            const int ch = peek();
            if (ch < 0) {
                open_quote_ = static_cast<char>(delimiter);
                return end_status();
            }
            advance();
            if (ch == delimiter) {
                if (peek() != delimiter) break;
                advance();  // a doubled delimiter stands for one
            }
            put(ch);
        }
        if (!at_separator()) return ReadStatus::SYNTAX_ERROR;
    } else {
        while (!at_separator()) {
            put(peek());
            advance();
        }
    }
    for (std::size_t i = n; i < length; ++i) text[i] = ' ';
    pending_ = true;
    return ReadStatus::OK;
}

long Reader::line() const {
    const char* const from = base_ != nullptr ? base_ : cur_;
    return lines_before_ + count_line_ends(from, cur_) + 1;
}

long Reader::end_line() const {
    const char before = cur_ != base_ ? cur_[-1] : last_dropped_;
    const long at = line();
    return before == '\n' && at > 1 ? at - 1 : at;
}

std::string Reader::offending_value() {
    // A value that outgrew the buffer is longer than shown; any other is
    // read on to one byte past the shown ones, to tell whether it is cut.
    const bool outgrew = head_size_ > 0;
    std::string text;
    if (outgrew) {
        text.assign(head_, head_size_);
    } else if (mark_ != nullptr) {
        text.assign(mark_, static_cast<std::size_t>(cur_ - mark_));
    }
    mark_ = nullptr;  // the bytes are copied; the buffer may move now
    head_size_ = 0;
    while (!outgrew && text.size() <= SHOWN_BYTES && !at_separator()) {
        text.push_back(static_cast<char>(peek()));
        advance();
    }
    if (outgrew || text.size() > SHOWN_BYTES) {
        text.resize(SHOWN_BYTES);
        text += "...";
    }
    return text;
}

ReadStatus Reader::read(std::span<const Target> targets) {
    begin();
    for (const Target& t : targets) {
        const ReadStatus status =
            t.int_target() != nullptr ? item(*t.int_target()) : item(t.text_target(), t.text_length());
        if (status != ReadStatus::OK) return status;
    }
    return ReadStatus::OK;
}

}  // namespace console
