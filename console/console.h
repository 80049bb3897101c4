// console.h - the console dialogue: list-directed output and input.
//
// Output: each write statement is one line starting with one blank; text
// items go out unchanged with no separator, a 4-byte integer right-justified
// in 12 characters. Texts are the program's own bytes (Shift JIS for the
// Japanese ones) and are converted for the terminal's character set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace console {

// One list-directed output item: a text or a 4-byte integer.
class Item {
public:
    Item(std::string_view text) : text_(text), is_int_(false) {}  // NOLINT: implicit on purpose
    Item(const char* text) : text_(text), is_int_(false) {}       // NOLINT
    Item(std::int32_t value) : value_(value), is_int_(true) {}    // NOLINT
    bool is_int() const { return is_int_; }
    std::string_view text() const { return text_; }
    std::int32_t value() const { return value_; }

private:
    std::string_view text_;
    std::int32_t value_ = 0;
    bool is_int_;
};

// One list-directed write statement: one console line.
void write(std::initializer_list<Item> items);

// One formatted record, written as it stands (the caller lays out every column).
void write_record(std::string_view record);

}  // namespace console
