// library_text.cpp - UTF-8 to characters and back.
#include "library_text.h"

#include <cstdint>

namespace library {

std::string utf8_of(std::u32string_view characters) {
    std::string out;
    out.reserve(characters.size());
    for (char32_t c : characters) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        const auto v = static_cast<std::uint32_t>(c);
        if (v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
            out += static_cast<char>(0xC0 | (v >> 6));
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            out += static_cast<char>(0xE0 | (v >> 12));
            out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (v >> 18));
            out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        }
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
        if (b >= 0xF0) len = 4, v = b & 0x07u;
        else if (b >= 0xE0) len = 3, v = b & 0x0Fu;
        else if (b >= 0xC0) len = 2, v = b & 0x1Fu;
        else if (b >= 0x80) len = 0;
        if (len == 0 || i + len > n) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        for (std::size_t k = 1; k < len; ++k) v = v << 6 | (p[i + k] & 0x3Fu);
        out += static_cast<char32_t>(v);
        i += len;
    }
    return out;
}

}  // namespace library
