// test_glyphs_gdi.cpp - the Windows build's glyphs (font_gdi.cpp): texts stand
// in their cells at the requested size, one bit per pixel, the same from two
// threads, and a typeface GDI does not have is not taken for another.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>

#include "chart_window.h"
#include "font.h"
#include "pixel_sets.h"

using kit::detail::Canvas;
using kit::detail::ChartWindow;

namespace {

constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

using kittest::bounds;
using kittest::Box;
using kittest::painted;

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
    const std::shared_ptr<kit::detail::Font> font = kit::detail::open_font({"Times New Roman", 36, 12});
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

// The chart's four sizes: every pixel of the text lies in the h-pixel cell
// below the pen, the text fills most of it, and its advance is some w per
// character (Times New Roman's metrics; a wider stand-in would fail here).
TEST(GdiGlyphs, TextSitsInItsCellAtThePenAndAdvancesByItsWidth) {
    struct Case {
        const char* font;
        int h;
        int w;
    };
    for (const Case& f : {Case{"t'Times New Roman'h36w12", 36, 12}, Case{"t'Times New Roman'h24w10", 24, 10},
                          Case{"t'Times New Roman'h16w6", 16, 6}, Case{"t'Times New Roman'h10w4", 10, 4}}) {
        SCOPED_TRACE(f.font);
        ChartWindow w(1, 600, 200);
        ASSERT_EQ(w.init_fonts(), 1);
        ASSERT_EQ(w.select_font(f.font), 0);
        const std::string text = "Hgjpqy|(Q7ab-3";
        w.move_to(40, 50);
        w.draw_text(text);
        const Box b = bounds(painted(w.canvas()));
        // The face's own hinting (GDI's, unlike FreeType's auto-hinter on
        // Linux) may carry the descenders one row below the cell: at 24
        // pixels g, j, p, q, y, | and ( all end there under Wine.
        EXPECT_GE(b.y0, 50);
        EXPECT_LE(b.y1, 50 + f.h);
        EXPECT_GE(b.y1 - b.y0 + 1, f.h * 7 / 10);
        EXPECT_GE(b.x0, 40);
        EXPECT_EQ(w.position().y, 50);
        EXPECT_GE(w.position().x, b.x1 - 1);
        EXPECT_NEAR(w.position().x - 40, int(text.size()) * f.w, int(text.size()) * f.w / 3);
        // Drawn in two pieces: the same pixels, the same end.
        ChartWindow v(1, 600, 200);
        v.init_fonts();
        v.select_font(f.font);
        v.move_to(40, 50);
        v.draw_text(text.substr(0, 5));
        v.draw_text(text.substr(5));
        EXPECT_EQ(v.position(), w.position());
        EXPECT_EQ(painted(v.canvas()), painted(w.canvas()));
    }
}

TEST(GdiGlyphs, OneBitInTheDrawingColourWithTheGroundBetweenStrokes) {
    ChartWindow w(1, 100, 100);
    w.set_background(std::int32_t(kBlue));
    w.clear();
    w.set_color(std::int32_t(kRed));
    w.init_fonts();
    ASSERT_EQ(w.select_font("t'Times New Roman'h36w12"), 0);
    w.move_to(10, 10);
    w.draw_text("O");
    std::size_t red = 0;
    for (std::uint32_t p : w.canvas().px) {
        ASSERT_TRUE(p == kBlue || p == kRed) << std::hex << p;
        red += p == kRed;
    }
    EXPECT_GT(red, 40u);
    const Box b = bounds(painted(w.canvas(), kBlue));
    EXPECT_GE(b.x1 - b.x0, 10);
    EXPECT_EQ(w.canvas().at((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), kBlue) << "the hole of the O";
}

TEST(GdiGlyphs, ATypefaceGdiLacksIsNotFoundAndThePreviousFontStays) {
    ChartWindow w(1, 300, 100);
    w.init_fonts();
    ASSERT_EQ(w.select_font("t'Times New Roman'h24w10"), 0);
    static int repetition = 0;
    const std::string face = "No Such Typeface " + std::to_string(++repetition);
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.select_font("t'" + face + "'h36w12"), -1);
    EXPECT_EQ(w.select_font("t'" + face + "'h16w6"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dezadari: warning: typeface \"" + face + "\" not found; text in it is not drawn\n");
    w.move_to(0, 0);
    w.draw_text("H");
    EXPECT_FALSE(painted(w.canvas()).empty());
}

// Glyphs are rendered once, under one lock, whoever asks first: two threads
// drawing a new font paint what one thread paints.
TEST(GdiGlyphs, TwoThreadsDrawingOneNewFontPaintWhatOneThreadPaints) {
    static int repetition = 0;
    const std::string font = "t'Times New Roman'h" + std::to_string(40 + ++repetition) + "w15";
    const std::string text = "Quick 0123456789 -+*/ xyz";
    auto draw = [&](ChartWindow& w) {
        w.init_fonts();
        w.select_font(font);
        w.move_to(5, 5);
        w.draw_text(text);
    };
    ChartWindow a(1, 800, 80);
    ChartWindow b(1, 800, 80);
    std::thread ta(draw, std::ref(a));
    std::thread tb(draw, std::ref(b));
    ta.join();
    tb.join();
    ChartWindow alone(1, 800, 80);
    draw(alone);
    EXPECT_FALSE(painted(alone.canvas()).empty());
    EXPECT_EQ(painted(a.canvas()), painted(alone.canvas()));
    EXPECT_EQ(painted(b.canvas()), painted(alone.canvas()));
}
