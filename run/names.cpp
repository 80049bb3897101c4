// names.cpp - the derived file names of a run.
#include "names.h"

#include <algorithm>

#include "platform.h"
#include "runtime.h"

namespace {

// Copies s into t from position at on; returns the position after it.
template <std::size_t N>
std::size_t put(Text<N>& t, std::size_t at, std::string_view s) {
    // No bound is checked here: the caller must make sure that at plus the length of s stays
    // within N.
    for (char ch : s) t.c[at++] = ch;
    return at;
}

}  // namespace

void form_names(const Text<12>& FNAME, Text<30>& FPATH, Text<32>& FTXT, Text<32>& FBMP) {
    // With 12 characters here and 12 in FNAME, the longest head is 24, so the blank search below
    // stops inside FPATH and "eig.bmp" ends at 31 of 32.
    static_assert(DATA_DIR.size() == 12);
    FPATH = Text<30>();
    put(FPATH, put(FPATH, 0, DATA_DIR), FNAME.view());  // positions 25 to 30 stay blank

    std::size_t p = 0;  // 0-based index of the first blank: at most 24
    while (FPATH.c[p] != ' ') ++p;
    const std::string_view head = FPATH.view().substr(0, p);
    FTXT = Text<32>();
    put(FTXT, put(FTXT, 0, head), ".txt");
    FBMP = Text<32>();
    put(FBMP, put(FBMP, 0, head), "eig.bmp");
}

void keep_whole_characters(Text<12>& FNAME) {
    const std::string_view name = FNAME.view();
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t n = kit::char_length(name, at);
        if (n == 0) {  // cut short by the 12-byte limit
            // The tail is blanked rather than removed, since the text keeps its fixed length.
            for (std::size_t k = at; k < name.size(); ++k) FNAME.c[k] = ' ';
            return;
        }
        at += n;
    }
}

NameFault name_fault(const Text<12>& FNAME) {
    const std::string_view name = FNAME.view();
    if (name.find('\0') != std::string_view::npos) return NameFault::NUL_BYTE;
    // Testing the first byte is enough because form_names cuts at the first blank: " ab" would
    // leave only the folder.
    return name[0] == ' ' ? NameFault::BLANK : NameFault::NONE;
}

std::size_t bytes_of_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    // A length of 0 counts as one byte, so the loop still advances on a broken or cut character.
    for (; count > 0 && at < text.size(); --count) at += std::max<std::size_t>(kit::char_length(text, at), 1);
    return std::min(at, text.size());
}

std::string shown_text(std::string_view text, std::string_view also) {
    static const char* hex = "0123456789abcdef";
    const bool backslash_is_separator = kit::platform::path_separators().find('\\') != std::string_view::npos;
    std::string out;
    out.reserve(text.size());
    const auto hex_byte = [&](unsigned char b) {
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    for (std::size_t at = 0; at < text.size();) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the
        // control test below.
        const auto b = static_cast<unsigned char>(text[at]);
        // The mask accepts second bytes 0x80 to 0x9F only: C2 85 becomes \xc2\x85, while C2 A9
        // passes through unchanged.
        if (b == 0xC2 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80 &&
            kit::char_length(text, at) == 2) {
            hex_byte(b);
            hex_byte(static_cast<unsigned char>(text[at + 1]));
            at += 2;
            continue;
        }
        if (b == '\t') out += "\\t";
        else if (b == '\n') out += "\\n";
        else if (b == '\r') out += "\\r";
        else if (b < 0x20 || b == 0x7F) hex_byte(b);
        else if (b == '\\' && !backslash_is_separator) out += "\\\\";
        else {
            // With ";" in also, a;b becomes a\;b.
            if (also.find(char(b)) != std::string_view::npos) out += '\\';
            out += char(b);
        }
        ++at;
    }
    return out;
}
