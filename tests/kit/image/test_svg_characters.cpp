// test_svg_characters.cpp - texts outside ASCII through the recording chart
// and the SVG writer: the document holds the characters the surface drew
// (bytes decoded as the chart window decodes them, or characters given as
// such), in UTF-8, and a text whose characters the face's advances do not
// cover is still fitted to the bitmap's width.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "character_locale.h"
#include "chart_window.h"
#include "font.h"
#include "svg.h"

namespace {

using kit::SvgRecorder;
using kit::detail::ChartWindow;

constexpr const char* kFont = "t'Times New Roman'h36w12";

bool have_font() {
    const auto request = kit::detail::parse_font_options(kFont);
    std::string warning;
    return request && kit::detail::open_font(*request, warning) != nullptr;
}

// The one text element of a document with one text.
std::string text_element(const std::string& doc) {
    const std::size_t at = doc.find("<text ");
    return at == std::string::npos ? std::string() : doc.substr(at, doc.find("</text>", at) + 7 - at);
}

struct TextCase {
    const char* what;
    std::function<void(kit::ChartOps&)> draw;
    std::u32string recorded;  // what the recording holds
    std::string shown;        // the element's character data
};

TEST(SvgCharacters, TheDocumentHoldsTheCharactersTheBitmapShows) {
    CharacterLocale utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale here";
    if (!have_font()) GTEST_SKIP() << "no face for Times New Roman";
    const std::vector<TextCase> cases = {
        {"bytes of the locale's UTF-8", [](kit::ChartOps& c) { c.draw_text("caf\xC3\xA9 \xE5\x90\x89"); },
         U"caf\u00E9 \u5409", "caf\xC3\xA9 \xE5\x90\x89"},
        {"a byte of no character: its Latin-1 self, as the chart window draws it",
         [](kit::ChartOps& c) { c.draw_text("a\xFF"); }, U"a\u00FF", "a\xC3\xBF"},
        {"characters, past the BMP too, escaped", [](kit::ChartOps& c) { c.draw_characters(U"\u03A9\U0001F600<"); },
         U"\u03A9\U0001F600<", "\xCE\xA9\xF0\x9F\x98\x80&lt;"},
        {"what XML cannot hold becomes U+FFFD",
         [](kit::ChartOps& c) { c.draw_characters(U"x\xD800\uFFFE\u0085\x110000"); }, U"x\xD800\uFFFE\u0085\x110000",
         "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"characters end at U+0000", [](kit::ChartOps& c) { c.draw_characters(std::u32string_view(U"ab\0cd", 5)); },
         U"ab", "ab"},
    };
    for (const TextCase& t : cases) {
        SCOPED_TRACE(t.what);
        ChartWindow window(1, 300, 100), plain(1, 300, 100);
        SvgRecorder rec(window);
        for (kit::ChartOps* c : {static_cast<kit::ChartOps*>(&rec), static_cast<kit::ChartOps*>(&plain)}) {
            c->set_background(0xFFFFFF);
            c->clear();
            c->init_fonts();
            c->select_font(kFont);
            c->move_to(10, 20);
            t.draw(*c);
        }
        EXPECT_TRUE(window.canvas().px == plain.canvas().px) << "the recorder changed what the surface drew";
        const auto& items = rec.recording().items;
        ASSERT_EQ(items.size(), 1u);
        const auto& text = std::get<kit::Recording::Text>(items[0]);
        EXPECT_EQ(text.text, t.recorded);
        EXPECT_EQ(text.advance, plain.position().x - 10);
        const std::string element = text_element(kit::svg_document(rec.recording(), {0, 0, 299, 99}));
        EXPECT_NE(element.find(">" + t.shown + "</text>"), std::string::npos) << element;
    }
}

// draw_text's bytes and draw_characters' characters are one text: the same
// pixels and the same advance.
TEST(SvgCharacters, BytesAndTheirCharactersDrawTheSamePixels) {
    CharacterLocale utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale here";
    if (!have_font()) GTEST_SKIP() << "no face for Times New Roman";
    ChartWindow bytes(1, 300, 100), characters(1, 300, 100);
    for (ChartWindow* w : {&bytes, &characters}) {
        w->init_fonts();
        w->select_font(kFont);
        w->move_to(10, 20);
    }
    bytes.draw_text("\xCE\xA9\xCE\xBC caf\xC3\xA9 \xE5\x90\x89");
    characters.draw_characters(U"\u03A9\u03BC caf\u00E9 \u5409");
    EXPECT_TRUE(bytes.canvas().px == characters.canvas().px);
    EXPECT_EQ(bytes.position(), characters.position());
}

// The face's advances cover U+0000..U+00FF only: a text with another
// character keeps the request's scale, and textLength (in the text's units)
// gives it the bitmap's width all the same; a Latin-1 text is fitted.
TEST(SvgCharacters, ATextPastLatin1SpansTheBitmapsWidth) {
    if (!have_font()) GTEST_SKIP() << "no face for Times New Roman";
    for (const std::u32string& s : {std::u32string(U"\u03A9\u5409x"), std::u32string(U"caf\u00E9")}) {
        ChartWindow window(1, 300, 100);
        SvgRecorder rec(window);
        rec.init_fonts();
        rec.select_font(kFont);
        rec.move_to(10, 20);
        rec.draw_characters(s);
        const double width = window.position().x - 10;
        const std::string element = text_element(kit::svg_document(rec.recording(), {0, 0, 299, 99}));
        const std::size_t scale = element.find("scale("), length = element.find("textLength=\"");
        ASSERT_NE(scale, std::string::npos) << element;
        ASSERT_NE(length, std::string::npos) << element;
        const double xscale = std::strtod(element.c_str() + scale + 6, nullptr);
        const double units = std::strtod(element.c_str() + length + 12, nullptr);
        EXPECT_NEAR(units * xscale, width, 0.02) << element;
    }
}

}  // namespace
