// font_options.cpp - the option text of a font request ("t'Times New Roman'h16w8")
// and the words of a font's warning, shared by every platform.
#include "font.h"

#include <cctype>

namespace kit::detail {

// Reads the text in one left-to-right pass, with i as the next unread character, shared with the
// number lambda. Options may come in either case and any order, with spaces between them; a
// repeated one overwrites the earlier value. Any malformed part rejects the whole text.
std::optional<FontSpec> parse_font_options(std::string_view s) {
    FontSpec request;
    bool has_t = false;
    bool has_h = false;
    std::size_t i = 0;
    // Moves i and sets out only on success; from "16w8" it takes 16 and leaves i at the w.
    auto number = [&](int& out, int lo) {
        std::size_t j = i;
        long v = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            v = v * 10 + (s[j] - '0');
            if (v > kMaxFontPixels) return false;  // also keeps v from overflowing
            ++j;
        }
        // No digit at all fails here, so "h 16" is rejected.
        if (j == i || v < lo) return false;
        out = int(v);
        i = j;
        return true;
    };
    while (i < s.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
        if (c == ' ') continue;
        if (c == 't') {
            if (i >= s.size() || s[i] != '\'') return std::nullopt;
            // The name ends at the next quote, so it cannot contain one; an empty name is
            // rejected.
            const std::size_t end = s.find('\'', i + 1);
            if (end == std::string_view::npos || end == i + 1) return std::nullopt;
            request.face = std::string(s.substr(i + 1, end - i - 1));
            i = end + 1;
            has_t = true;
        } else if (c == 'h') {
            if (!number(request.height, 1)) return std::nullopt;
            has_h = true;
        } else if (c == 'w') {
            if (!number(request.width, 0)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Only the width may be left out; it then keeps FontSpec's default.
    if (!has_t || !has_h) return std::nullopt;
    return request;
}

std::string typeface_warning(std::string_view face, std::string_view what) {
    std::string w = "typeface \"";
    w.append(face);
    w += "\" ";
    w.append(what);
    return w;
}

}  // namespace kit::detail
