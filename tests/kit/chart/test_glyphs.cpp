// test_glyphs.cpp - what every glyph backend promises the chart window, one
// table of cases run against the rasteriser this build has (FreeType on
// Linux, GDI on Windows), each backend's own tolerances as data: texts stand
// in their cells at the requested size, one bit per pixel, the same from two
// threads, and a typeface that is not there leaves the previous font and a
// warning that the window hands on rather than writes.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chart_window.h"
#include "pixel_sets.h"

using kit::detail::ChartWindow;
using kit::detail::Point32;

namespace {

constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

using kittest::bounds;
using kittest::Box;
using kittest::painted;

// What one backend is held to.
struct Backend {
    const char* name;
    // Whether the program's typeface (or its stand-in) is there to draw with.
    std::function<bool()> has_typeface;
    // The text of the cell test (capitals, descenders, a tall bracket) and
    // its number of characters.
    const char* cell_text;
    int cell_characters;
    // Rows below the h-pixel cell the glyphs may reach: GDI's own hinting
    // of the face (unlike FreeType's auto-hinter) carries descenders one row
    // down at some sizes (at 24 pixels g, j, p, q, y, | and ( under Wine).
    int rows_below_cell;
    // The text two threads draw in a new font, and the locale it is decoded
    // in (nullptr: the program's); with characters past the first 256, and
    // ones the typeface lacks, where the backend draws them from another face.
    const char* thread_text;
    const char* thread_locale;
};

#ifdef _WIN32
const Backend kBackend{"GDI",
                       [] { return true; },
                       "Hgjpqy|(Q7ab-3",
                       14,
                       1,
                       "Quick 0123456789 -+*/ xyz",
                       nullptr};
#else
const Backend kBackend{
    "FreeType",
    [] { return std::filesystem::exists("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"); },
    "Hgjpqy|(\xC3\x80Q7ab",  // À: two bytes, one character
    13,
    0,
    "Quick 0123456789 -+*/ xyz \xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC",  // é € 日本
    "C.UTF-8"};
#endif

class Glyphs : public testing::Test {
protected:
    void SetUp() override {
        if (!kBackend.has_typeface()) GTEST_SKIP() << "the program's typeface is not installed (scripts/install-deps)";
    }
};

// A window with fonts started and font selected.
void select(ChartWindow& w, const std::string& font) {
    ASSERT_EQ(w.init_fonts(), 1);
    ASSERT_EQ(w.select_font(font), 0) << font;
}

}  // namespace

// The chart's four sizes: every pixel of the text lies in the h-pixel cell
// below the pen, the text fills most of it, its advance is some w per
// character (Times New Roman's metrics: a wider stand-in would fail), and
// drawn in two pieces it paints the same pixels and ends in the same place.
TEST_F(Glyphs, TextSitsInItsCellAtThePenAndAdvancesByItsWidth) {
    SCOPED_TRACE(kBackend.name);
    struct Case {
        const char* font;
        int h;
        int w;
    };
    for (const Case& f : {Case{"t'Times New Roman'h36w12", 36, 12}, Case{"t'Times New Roman'h24w10", 24, 10},
                          Case{"t'Times New Roman'h16w6", 16, 6}, Case{"t'Times New Roman'h10w4", 10, 4}}) {
        SCOPED_TRACE(f.font);
        const std::string text = kBackend.cell_text;
        const int characters = kBackend.cell_characters;
        ChartWindow w(1, 600, 200);
        select(w, f.font);
        w.move_to(40, 50);
        w.draw_text(text);
        const Point32 end = w.position();
        const Box b = bounds(painted(w.canvas()));
        EXPECT_GE(b.y0, 50);
        EXPECT_LE(b.y1, 50 + f.h - 1 + kBackend.rows_below_cell);
        EXPECT_GE(b.y1 - b.y0 + 1, f.h * 7 / 10);  // the bracket spans at least 70 % of the cell
        EXPECT_GE(b.x0, 40);
        EXPECT_EQ(end.y, 50);
        EXPECT_GE(end.x, b.x1 - 1);
        EXPECT_NEAR(end.x - 40, characters * f.w, int(text.size()) * f.w / 3);  // within a third
        ChartWindow v(1, 600, 200);
        select(v, f.font);
        v.move_to(40, 50);
        v.draw_text(text.substr(0, 5));
        v.draw_text(text.substr(5));
        EXPECT_EQ(v.position(), end);
        EXPECT_EQ(painted(v.canvas()), painted(w.canvas()));
    }
}

// One bit per pixel in the drawing colour: no grey, no box behind the text,
// and the hole of an O keeps the ground.
TEST_F(Glyphs, OneBitInTheDrawingColourWithTheGroundBetweenStrokes) {
    SCOPED_TRACE(kBackend.name);
    auto drawn = [](int width, const char* text) {
        auto w = std::make_unique<ChartWindow>(1, width, 100);
        w->set_background(std::int32_t(kBlue));
        w->clear();
        w->set_color(std::int32_t(kRed));
        select(*w, "t'Times New Roman'h36w12");
        w->move_to(10, 10);
        w->draw_text(text);
        return w;
    };
    const auto w = drawn(400, "OBAe80");
    std::size_t red = 0;
    for (std::uint32_t p : w->canvas().px) {
        ASSERT_TRUE(p == kBlue || p == kRed) << std::hex << p;
        red += p == kRed;
    }
    EXPECT_GT(red, 100u);
    const auto o = drawn(100, "O");
    const Box b = bounds(painted(o->canvas(), kBlue));
    EXPECT_GE(b.x1 - b.x0, 10);
    EXPECT_EQ(o->canvas().at((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), kBlue) << "the hole of the O";
}

// A typeface that is not there: the select fails, the previous font stays,
// and the window keeps one warning per name, handed out once and written
// nowhere; a window made afresh (or reset: the next run) tells it again.
TEST_F(Glyphs, AMissingTypefaceKeepsThePreviousFontAndItsWarningIsHandedOn) {
    SCOPED_TRACE(kBackend.name);
    const std::string face = "No Such Typeface Anywhere";
    const std::string warning = "typeface \"" + face + "\" not found; text in it is not drawn";
    ChartWindow w(1, 300, 100);
    EXPECT_EQ(w.select_font("t'Times New Roman'h24w10"), -1);  // before init_fonts
    select(w, "t'Times New Roman'h24w10");
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.select_font("t'" + face + "'h36w12"), -1);
    EXPECT_EQ(w.select_font("t'" + face + "'h16w6"), -1);
    EXPECT_EQ(w.select_font("h36w12"), -1);  // no typeface named: no warning either
    EXPECT_EQ(w.take_font_warnings(), std::vector<std::string>{warning});
    EXPECT_EQ(w.select_font("t'" + face + "'h10w4"), -1);
    EXPECT_TRUE(w.take_font_warnings().empty()) << "once per window";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    w.move_to(0, 0);
    w.draw_text("H");
    ChartWindow v(1, 300, 100);
    select(v, "t'Times New Roman'h24w10");
    v.move_to(0, 0);
    v.draw_text("H");
    EXPECT_EQ(painted(w.canvas()), painted(v.canvas()));
    EXPECT_EQ(w.position(), v.position());

    w.reset();
    w.init_fonts();
    EXPECT_EQ(w.select_font("t'" + face + "'h36w12"), -1);
    EXPECT_EQ(w.take_font_warnings(), std::vector<std::string>{warning}) << "a reset window tells it again";
    EXPECT_TRUE(v.take_font_warnings().empty());
}

// A window keeps the fonts it opens, glyphs and all, from one chart to the
// next: after a reset, selecting a size again gives back the font it had, so
// nothing is rendered twice, and it draws what a new window draws. Another
// window has fonts of its own.
TEST_F(Glyphs, AWindowKeepsItsFontsAcrossResetsAndDrawsTheSame) {
    SCOPED_TRACE(kBackend.name);
    const std::string big = "t'Times New Roman'h36w12", small = "t'Times New Roman'h10w4";
    ChartWindow w(1, 400, 100);
    select(w, big);
    const auto first = w.font();  // held: a font made again could not take its address
    select(w, small);
    const auto second = w.font();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    w.move_to(0, 0);
    w.draw_text("Wave -12");
    const auto drawn = painted(w.canvas());

    w.reset();
    EXPECT_EQ(w.font(), nullptr);
    select(w, big);
    EXPECT_EQ(w.font(), first);
    select(w, small);
    EXPECT_EQ(w.font(), second);
    w.move_to(0, 0);
    w.draw_text("Wave -12");
    EXPECT_EQ(painted(w.canvas()), drawn);

    ChartWindow v(1, 400, 100);
    select(v, small);
    EXPECT_NE(v.font(), second);
    v.move_to(0, 0);
    v.draw_text("Wave -12");
    EXPECT_EQ(painted(v.canvas()), drawn);
}

// Each window renders its own glyphs, under the one lock of the font
// library: two threads drawing the same text in fonts that have rendered none
// of it yet paint what one thread alone paints (and, under
// -fsanitize=thread, race on nothing). Each repetition takes a size of its
// own, so a new typeface size.
TEST_F(Glyphs, TwoThreadsDrawingOneNewFontPaintWhatOneThreadPaints) {
    SCOPED_TRACE(kBackend.name);
    static int repetition = 0;
    const std::string font = "t'Times New Roman'h" + std::to_string(40 + ++repetition) + "w15";
    const std::string text = kBackend.thread_text;
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (kBackend.thread_locale != nullptr) {
        ASSERT_NE(std::setlocale(LC_CTYPE, kBackend.thread_locale), nullptr);
    }
    auto draw = [&](ChartWindow& w) {
        select(w, font);
        w.move_to(5, 5);
        w.draw_text(text);
    };
    ChartWindow a(1, 800, 80);
    ChartWindow b(1, 800, 80);
    std::atomic<int> ready{0};
    auto racer = [&](ChartWindow& w) {
        ++ready;
        while (ready.load() < 2) {
        }
        draw(w);
    };
    std::thread ta(racer, std::ref(a));
    std::thread tb(racer, std::ref(b));
    ta.join();
    tb.join();
    ChartWindow alone(1, 800, 80);
    draw(alone);
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_FALSE(painted(alone.canvas()).empty());
    EXPECT_EQ(painted(a.canvas()), painted(alone.canvas()));
    EXPECT_EQ(painted(b.canvas()), painted(alone.canvas()));
}
