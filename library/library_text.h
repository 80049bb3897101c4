// library_text.h - the library's texts as UTF-8 and as characters, the form
// the chart draws.
#pragma once

#include <string>
#include <string_view>

namespace library {

// The UTF-8 of characters (each a Unicode scalar value; any other value, a
// surrogate or one beyond U+10FFFF, is written as U+FFFD).
std::string utf8_of(std::u32string_view characters);

// The characters of text, which must be valid UTF-8 (detail::valid_utf8 of
// results.h makes it so); a byte that starts no character is U+FFFD.
std::u32string characters_of_utf8(std::string_view text);

}  // namespace library
