// test_glyphs_gdi.cpp - what only the Windows build's glyphs (font_gdi.cpp)
// do: a character the face lacks comes from a Japanese face. What every
// backend does is test_glyphs.cpp's.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "font.h"

namespace {

// Whether the system has a face of the Japanese character set.
bool has_japanese_face() {
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    LOGFONTW want{};
    want.lfCharSet = SHIFTJIS_CHARSET;
    bool found = false;
    ::EnumFontFamiliesExW(
        dc, &want,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) -> int {
            *reinterpret_cast<bool*>(flag) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ::DeleteDC(dc);
    return found;
}

}  // namespace

// A character Times New Roman lacks (Japanese, in a typed title) comes from a
// Japanese face at the font's own size in pixels, square as such characters
// are; a character no face has stays the face's missing-glyph box.
TEST(GdiGlyphs, ACharacterTheFaceLacksComesFromAJapaneseFaceAtTheFontsSize) {
    if (!has_japanese_face()) GTEST_SKIP() << "no Japanese typeface on this system";
    std::string warning;
    const std::shared_ptr<kit::detail::Font> font = kit::detail::open_font({"Times New Roman", 36, 12}, warning);
    ASSERT_NE(font, nullptr);
    const kit::detail::Glyph& missing = font->glyph(U'\uE000');  // private use: no face's
    const kit::detail::Glyph& kanji = font->glyph(U'\u8868');    // 表
    EXPECT_NE(kanji.bits, missing.bits);
    // The em of a 36-pixel Times cell is some 31 pixels, stretched as the
    // font is: 12 pixels an average character against its own 14 or so.
    EXPECT_GE(kanji.advance, 20);
    EXPECT_LE(kanji.advance, 34);
    EXPECT_GE(kanji.rows, 20);
    EXPECT_LE(kanji.rows, 34);
    EXPECT_GT(std::count(kanji.bits.begin(), kanji.bits.end(), 1), 60);
}

