// names.h - the fixed-length texts of the dialogue and the file names a
// typed stem turns into.
//
// Every text variable has a declared length and is blank-padded on the
// right, as the names are shown on the console. Trailing blanks are dropped
// only where a name is handed to the file system (kit::host_path).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

// A text of exactly N characters, blanks at start.
template <std::size_t N>
struct Text {
    char c[N];
    constexpr Text() {
        for (char& ch : c) ch = ' ';
    }
    // Sets the text to s, cut to N characters or blank-padded to them.
    constexpr void assign(std::string_view s) {
        for (std::size_t i = 0; i < N; ++i) c[i] = i < s.size() ? s[i] : ' ';
    }
    constexpr std::string_view view() const { return std::string_view(c, N); }
    static constexpr std::size_t size() { return N; }
};

// The fixed data directory; its 12 characters open FPATH.
inline constexpr std::string_view DATA_DIR = "d:\\data\\map\\";

// form_names(FNAME, FPATH, FTXT, FBMP): the names of the data file and the bitmap.
//   FNAME in   the typed stem, 12 characters
//   FPATH out  DATA_DIR + FNAME + 6 blanks (30 characters)
//   FTXT  out  FPATH up to its first blank, then ".txt", blank-padded to 32
//   FBMP  out  FPATH up to its first blank, then "eig.bmp", blank-padded to 32
// A blank inside FNAME ends both names there; positions 25 to 30 of FPATH
// are always blank, so a blank is always found and the longest names (28
// and 31 characters) fit.
void form_names(const Text<12>& FNAME, Text<30>& FPATH, Text<32>& FTXT, Text<32>& FBMP);

// keep_whole_characters(FNAME): a typed name cut to its 12 bytes may end in
// the first bytes of a character (UTF-8, Shift JIS); those are blanked, so
// that the name holds whole characters of the locale's encoding only.
void keep_whole_characters(Text<12>& FNAME);

// Why a typed name cannot name a file: it is blank (nothing before its first
// blank), or it holds a NUL byte, which no file name can.
enum class NameFault { NONE, BLANK, NUL_BYTE };
NameFault name_fault(const Text<12>& FNAME);

// The number of bytes of the first count characters of text (all of it when
// it has fewer), in the locale's encoding.
std::size_t bytes_of_characters(std::string_view text, std::size_t count);

// text as the command line shows it on a terminal's line (its report lines
// and messages), so that a name cannot split a line, move the cursor or
// retitle the terminal: a tab, CR and LF become \t, \r and \n, every other
// byte below 0x20 and 0x7F becomes \xHH (lower-case hex, ESC is \x1b), and
// so does each byte of a C1 control (U+0080 to U+009F) where the locale's
// encoding reads it as one character (UTF-8). The backslash itself becomes
// \\ where it is no folder separator (POSIX), so that the form is read back
// without doubt; on Windows it separates folders and stays, a file name
// there holding no control character. Each character of also (";" for the
// list of outputs) gets a backslash before it. Other bytes stay as they are.
std::string shown_text(std::string_view text, std::string_view also = {});

// A chart's title: bytes of the program's encoding, decoded as the chart
// decodes every text it is given (the dialogue's typed name), or characters
// already decoded (a command-line name, which need be no text of the
// locale's character set or the user's code page).
using ChartTitle = std::variant<std::string_view, std::u32string_view>;
