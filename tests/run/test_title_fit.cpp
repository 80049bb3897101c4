// test_title_fit.cpp - the chart's title as the command line gives it (the
// stem's characters): whole where it fits, cut by whole characters with "…"
// before it would reach the label beside it, and for a stem of at most 7
// characters the very pixels the dialogue's typed name gives.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chartpage.h"
#include "font.h"
#include "offscreen_chart.h"
#include "pixel_sets.h"

namespace {

constexpr std::uint32_t BLACK = 0x000000u;
constexpr std::uint32_t RED = 0x0000FFu;  // the labels, 0x00BBGGRR
// The band of the title and of the labels beside it: above every map (the
// first and third reach up to y = 100).
constexpr int BAND_TOP = 0;
constexpr int BAND_BOTTOM = 95;

// A page with every map value 0 (the maps' lines are of no concern here).
kit::detail::Canvas page(ChartTitle title) {
    kit::OffscreenChart chart;
    console::LineCollector out;
    EXPECT_EQ(chart_page(chart, out, MapValues{}, title, "t.bmp"), 0);
    return chart.canvas();
}

// The pixels of one colour in the band, right of x0.
std::set<std::pair<int, int>> in_band(const kit::detail::Canvas& c, std::uint32_t colour, int x0 = 0) {
    std::set<std::pair<int, int>> s;
    for (int y = BAND_TOP; y <= BAND_BOTTOM; ++y)
        for (int x = x0; x < c.width; ++x)
            if (c.at(x, y) == colour) s.insert({x, y});
    return s;
}

bool boxes_meet(const kittest::Box& a, const kittest::Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// fitted_title in the title's font, on a chart of its own.
std::u32string fitted(std::u32string_view title) {
    kit::OffscreenChart chart;
    chart.init_fonts();
    chart.select_font("t'Times New Roman'h36w12");
    return detail::fitted_title(chart, title);
}

// Long stems are cut with "…" after whole characters and stay clear of the
// labels; stems that fit are drawn whole, well past 7 characters.
TEST(TitleFit, LongStemsAreCutWithAnEllipsisClearOfTheLabels) {
    if (!kit::detail::fonts_ready()) GTEST_SKIP() << "no glyphs can be rendered here";
    const struct {
        const char* what;
        std::u32string stem;
        bool cut;
    } cases[] = {
        {"a study's name", U"patient_012_post", false},
        {"long, narrow letters", U"patient_012_post_treatment_followup_visit_3", true},
        {"wide letters", U"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
        {"Japanese, from another face", [] {
             std::u32string s;
             for (int i = 0; i < 12; ++i) s += U"\u5409\u91ce\u5bb6";  // 吉野家
             return s;
         }(),
         true},
        {"blanks", std::u32string(200, U' ') + U"x", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::u32string title = fitted(k.stem);
        if (k.cut) {
            ASSERT_FALSE(title.empty());
            EXPECT_EQ(title.back(), U'\u2026');
            const std::u32string start = title.substr(0, title.size() - 1);
            EXPECT_EQ(k.stem.compare(0, start.size(), start), 0) << "a start of the stem, of whole characters";
            EXPECT_LT(start.size(), k.stem.size());
        } else {
            EXPECT_EQ(title, k.stem);
        }
        EXPECT_GT(title.size(), 7u) << "more than the dialogue's 7 characters fit";

        // On the page: the title's pixels (black, right of the first label)
        // and the labels' (red) in the band above the maps never meet.
        const kit::detail::Canvas c = page(std::u32string_view(k.stem));
        const auto title_px = in_band(c, BLACK, 300);
        const auto label_px = in_band(c, RED);
        ASSERT_FALSE(title_px.empty());
        const kittest::Box title_box = kittest::bounds(title_px);
        const kittest::Box third_label = kittest::bounds(in_band(c, RED, 700));
        ASSERT_GE(third_label.x1, third_label.x0);
        EXPECT_FALSE(boxes_meet(title_box, third_label));
        EXPECT_LT(title_box.x1, third_label.x0);
        for (const auto& p : title_px) EXPECT_EQ(label_px.count(p), 0u);
    }
}

// The cut is needed where it is made: drawn whole, such a stem would run
// into the third map's label.
TEST(TitleFit, AStemDrawnWholeWouldReachTheLabel) {
    if (!kit::detail::fonts_ready()) GTEST_SKIP() << "no glyphs can be rendered here";
    kit::OffscreenChart chart;
    chart.init_fonts();
    chart.select_font("t'Times New Roman'h36w12");
    const std::u32string stem = U"patient_012_post_treatment_followup_visit_3";
    EXPECT_GE(450 + chart.text_width(stem), 780);
    const std::u32string title = detail::fitted_title(chart, stem);
    EXPECT_LT(450 + chart.text_width(title), 780);
    // One character more would not have fitted.
    std::u32string longer = stem.substr(0, title.size());
    longer += U'\u2026';
    EXPECT_GE(450 + chart.text_width(longer), 780 - 12);
}

// Two stems that differ only after their 7th character give two titles, and
// two charts.
TEST(TitleFit, StemsThatDifferAfterSevenCharactersGiveDifferentTitles) {
    if (!kit::detail::fonts_ready()) GTEST_SKIP() << "no glyphs can be rendered here";
    const std::u32string pre = U"patient_012_pre";
    const std::u32string post = U"patient_012_post";
    EXPECT_EQ(fitted(pre), pre);
    EXPECT_EQ(fitted(post), post);
    EXPECT_FALSE(page(std::u32string_view(pre)).px == page(std::u32string_view(post)).px);
}

// A stem of at most 7 characters draws as the dialogue's typed name does;
// the dialogue still shows the first 7 of a longer name, as bytes.
TEST(TitleFit, StemsOfAtMostSevenCharactersGiveTheDialoguesChart) {
    const struct {
        std::string_view typed;
        std::u32string_view stem;
    } cases[] = {
        {"abc", U"abc"},
        {"abcdefg", U"abcdefg"},
        {"WWWWWWW", U"WWWWWWW"},
        {"p 01   ", U"p 01   "},
        {"abcdefghij", U"abcdefg"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.typed));
        EXPECT_TRUE(page(k.typed).px == page(k.stem).px);
    }
}

}  // namespace
