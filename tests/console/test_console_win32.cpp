// test_console_win32.cpp - the Windows console's conversions (console_win32.h):
// the length of a typed character in the console's code page, a console
// line's pieces as UTF-16, and the console's UTF-16 input as bytes of its
// code page. Built and run only in the Windows build, under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_win32.h"
#include "platform.h"

namespace {

namespace win32 = kit::platform::win32;

// Each character's length from the start of text on, as the name rules step
// through a typed name ("2 2 1" and so on; a 0 ends it: cut short).
std::string lengths(unsigned code_page, std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = win32::char_length(code_page, text, at);
        if (!out.empty()) out += ' ';
        out += std::to_string(n);
        if (n == 0) break;
        at += n;
    }
    return out;
}

TEST(ConsoleCodePage, CharactersOfCodePage932KeepTheirBackslashTrailBytes) {
    const struct {
        const char* what;
        std::string text;
        const char* lengths;
    } cases[] = {
        {"表 and 能 end in 0x5C", "\x95\\\x94\\", "2 2"},
        {"a backslash of its own", "a\\b", "1 1 1"},
        {"表示.txt", "\x95\\\x8e\xa6.txt", "2 2 1 1 1 1"},
        {"a lead byte cut off by the 12-byte limit", "abcdefghijk\x95", "1 1 1 1 1 1 1 1 1 1 1 0"},
        {"half-width katakana are one byte", "\xb1\xb2", "1 1"},
        {"a lead byte before a blank starts no character", "\x95 a", "1 1 1"},
        {"a NUL", std::string("\0a", 2), "1 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(lengths(932, c.text), c.lengths) << c.what;
}

TEST(ConsoleCodePage, Utf8AndSingleByteCodePages) {
    const struct {
        unsigned code_page;
        std::string text;
        const char* lengths;
    } cases[] = {
        {65001, "\xe8\xa1\xa8\\", "3 1"},                // 表 and a backslash
        {65001, "ab\xe8\xa1", "1 1 0"},                  // cut short
        {65001, "\xf0\x9f\x98\x80" "e\xcc\x81", "4 1 2"},  // an emoji; e and a combining accent
        {65001, "\xc0\xaf\xed\xa0\x80\xff", "1 1 1 1 1 1"},  // overlong, a surrogate, 0xFF: no characters
        {1252, "\x95\\\xe9", "1 1 1"},                   // one byte each, whatever the byte
        {437, "\x82\\", "1 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(lengths(c.code_page, c.text), c.lengths) << c.code_page;
}

TEST(ConsoleLine, PiecesBecomeUtf16EachFromItsCodePage) {
    using kit::platform::LinePiece;
    const std::string_view hyouji = "\x95\\\x8e\xa6";  // 表示
    const struct {
        std::vector<LinePiece> pieces;
        unsigned user_code_page;
        std::wstring text;
    } cases[] = {
        // The program's texts are code page 932 on a console of any code page.
        {{{" ", false}, {hyouji, true}}, 437, L" \x8868\x793a"},
        {{{" ", false}, {hyouji, true}}, 65001, L" \x8868\x793a"},
        {{{" ", false}, {hyouji, true}}, 932, L" \x8868\x793a"},
        // A typed name is in the console's own code page.
        {{{" d:\\ab\x95\\.txt", false}}, 932, L" d:\\ab\x8868.txt"},
        {{{" d:\\ab\xe8\xa1\xa8.txt", false}}, 65001, L" d:\\ab\x8868.txt"},
        {{{" caf\xe9", false}}, 1252, L" caf\xe9"},
        {{{" caf\x82", false}}, 850, L" caf\xe9"},
        {{{"a", false}, {"\x82\xa0", true}, {"b", false}, {"", true}}, 1252, L"a\x3042" L"b"},
        {{}, 437, L""},
    };
    for (const auto& c : cases) {
        std::wstring out = L"<";
        win32::append_utf16(c.pieces, c.user_code_page, out);
        EXPECT_TRUE(out == L"<" + c.text) << c.user_code_page;
    }
}

// Takes everything the input holds, n bytes at a time.
std::string drain(win32::ConsoleBytes& in, std::size_t n) {
    std::string out;
    char buf[8];
    while (in.has_bytes()) out.append(buf, in.take(buf, n));
    return out;
}

TEST(ConsoleInput, TypedTextArrivesInTheCodePageWithNoCharacterSplit) {
    {
        win32::ConsoleBytes in(932);
        in.add(L"ab\x8868\x793a\r\n");
        EXPECT_EQ(drain(in, 1), "ab\x95\\\x8e\xa6\r\n");  // a byte at a time, in order
        EXPECT_FALSE(in.ended());
    }
    {
        win32::ConsoleBytes in(65001);
        in.add(L"a\xD83D");  // a surrogate pair split between two reads
        EXPECT_EQ(drain(in, 8), "a");
        in.add(L"\xDE00\r\n");
        EXPECT_EQ(drain(in, 8), "\xf0\x9f\x98\x80\r\n");
    }
    {
        win32::ConsoleBytes in(437);
        in.add(L"\x8868x\r\n");  // not in the code page: its default character
        EXPECT_EQ(drain(in, 3), "?x\r\n");
    }
}

TEST(ConsoleInput, ALineStartingWithCtrlZEndsTheInput) {
    const struct {
        std::vector<std::wstring> chunks;
        std::string bytes;
        bool ended;
    } cases[] = {
        {{L"\x1a\r\n"}, "", true},
        {{L"abc\r\n", L"\x1a\r\n", L"more\r\n"}, "abc\r\n", true},
        {{L"abc\r\n\x1a\r\nmore\r\n"}, "abc\r\n", true},
        {{L"a\x1a" L"b\r\n"}, "a\x1a" "b\r\n", false},  // within a line it is data
    };
    for (const auto& c : cases) {
        win32::ConsoleBytes in(932);
        for (const auto& chunk : c.chunks) in.add(chunk);
        EXPECT_EQ(drain(in, 8), c.bytes);
        EXPECT_EQ(in.ended(), c.ended);
    }
}

// The command line's names (UTF-8 of their UTF-16) give a chart's title
// their own characters, whatever the user's code page lacks; a byte of no
// character is U+FFFD, as in the JSON. A text of the program reads back in
// the code page, a byte of none its Latin-1 self.
TEST(UserText, TheCommandLinesNamesKeepTheirCharactersWhateverTheCodePage) {
    const struct {
        const char* path;
        std::u32string characters;
    } cases[] = {
        {"caf\xC3\xA9 \xE8\xA1\xA8", U"caf\u00E9 \u8868"},                        // café 表
        {"\xCE\xA9\xD0\x94\xED\x95\x9C\xE5\x90\x89", U"\u03A9\u0414\uD55C\u5409"},  // ΩД한吉
        {"\xF0\x9F\x98\x80", U"\U0001F600"},                                      // past the BMP
        {"a\xFF" "b\xC0\xAF", U"a\uFFFDb\uFFFD\uFFFD"},                          // no UTF-8; an overlong '/'
        {"a\xE8\xA1", U"a\uFFFD\uFFFD"},                                           // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(kit::platform::path_characters(c.path), c.characters) << c.path;
    if (win32::user_code_page() != 1252) GTEST_SKIP() << "the user's code page is not 1252 here";
    EXPECT_EQ(kit::platform::text_characters("caf\xE9 ?"), U"caf\u00E9 ?");
    EXPECT_EQ(kit::platform::text_characters("\x80\x81"), U"\u20AC\u0081");  // the euro sign; 0x81 is none
}

}  // namespace
