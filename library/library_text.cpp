// library_text.cpp - UTF-8 to characters and back.
#include "library_text.h"

#include <cstdint>

#include "utf8.h"

namespace library {

std::string utf8_of(std::u32string_view characters) {
    std::string out;
    out.reserve(characters.size());
    for (char32_t c : characters) {
        // Replaced before encoding, so append_utf8 is handed scalar values only.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        dz::append_utf8(out, c);
    }
    return out;
}

std::u32string characters_of_utf8(std::string_view text) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        std::size_t len = 1;
        std::uint32_t v = b;
        // The lead byte gives the length and the top bits; 0x80 to 0xBF only continue a character,
        // hence length 0.
        if (b >= 0xF0) len = 4, v = b & 0x07u;
        else if (b >= 0xE0) len = 3, v = b & 0x0Fu;
        else if (b >= 0xC0) len = 2, v = b & 0x1Fu;
        else if (b >= 0x80) len = 0;
        // Also catches a sequence cut short by the end, keeping p[i + k] in bounds; skipping one
        // byte gives each leftover continuation byte its own U+FFFD.
        if (len == 0 || i + len > n) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // Six bits per following byte, whose form is not checked: E2 82 AC gives 0x2, 0x82,
        // 0x20AC.
        for (std::size_t k = 1; k < len; ++k) v = v << 6 | (p[i + k] & 0x3Fu);
        out += static_cast<char32_t>(v);
        i += len;
    }
    return out;
}

}  // namespace library
