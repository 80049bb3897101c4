// test_chartpage.cpp - the chart page's order of drawing, its console lines
// and the channel-to-node fill of MAPV, against a recording chart.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recording_chart.h"
#include "chartpage.h"
#include "font.h"
#include "map1.h"
#include "plotter.h"
#include "offscreen_chart.h"
#include "runtime.h"

using dztest::Kind;
using dztest::Op;

namespace {

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct PageRun {
    std::vector<Op> ops;
    std::vector<std::string> lines;
    std::string err;
};

PageRun run_page(const MapValues& IFL, std::string_view FNAME, std::string_view FBMP, MapGrid& MAPV) {
    dztest::ScopedRecorder r;
    console::LineCollector out;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    detail::draw_chart_page(r.rec, out, IFL, FNAME, FBMP, MAPV);
    std::fflush(stdout);
    PageRun run{r.rec.ops, lines_of(out.text), {}};
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "every line goes to the run's writer";
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

PageRun run_page(const MapValues& IFL, std::string_view FNAME, std::string_view FBMP) {
    MapGrid MAPV;
    return run_page(IFL, FNAME, FBMP, MAPV);
}

// Distinct values per component, all drawable in three characters.
MapValues sample_values() {
    MapValues IFL;
    for (int k = 1; k <= KEPT; ++k) {
        IFL(k, 1) = std::int16_t(k);
        IFL(k, 2) = std::int16_t(-k % 99);
        IFL(k, 3) = std::int16_t(100 + k);
    }
    return IFL;
}

std::vector<std::size_t> origins(const std::vector<Op>& ops) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].kind == Kind::origin) at.push_back(i);
    return at;
}

}  // namespace

TEST(ChartPage, TitleLabelsMapsAndSaveInOrder) {
    const PageRun run = run_page(sample_values(), "abc         ", "d:\\data\\map\\abceig.bmp          ");
    const std::vector<Op> head = {
        {Kind::background, 0xFFFFFF, 0, {}},
        {Kind::clear, 0, 0, {}},
        {Kind::init_fonts, 0, 0, {}},
        {Kind::color, 0x000000, 0, {}},
        {Kind::font, 0, 0, "t'Times New Roman'h36w12"},
        {Kind::move, 450, 30, {}},
        {Kind::text, 0, 0, "abc    "},  // the first 7 characters, blanks included
        {Kind::color, 0x0000FF, 0, {}},
        {Kind::font, 0, 0, "t'Times New Roman'h24w10"},
        {Kind::move, 130, 20, {}},
        {Kind::text, 0, 0, "1st eigen"},
        {Kind::move, 450, 220, {}},
        {Kind::text, 0, 0, "2nd eigen"},
        {Kind::move, 780, 20, {}},
        {Kind::text, 0, 0, "3rd eigen"},
    };
    ASSERT_GT(run.ops.size(), head.size());
    EXPECT_EQ(std::vector<Op>(run.ops.begin(), run.ops.begin() + std::ptrdiff_t(head.size())), head);

    const std::vector<std::size_t> o = origins(run.ops);
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[0], head.size()) << "the first map follows the labels";
    EXPECT_EQ(run.ops[o[0]], (Op{Kind::origin, 200, 250, {}}));
    EXPECT_EQ(run.ops[o[1]], (Op{Kind::origin, 500, 450, {}}));
    EXPECT_EQ(run.ops[o[2]], (Op{Kind::origin, 800, 250, {}}));
    EXPECT_EQ(run.ops[o[3]], (Op{Kind::origin, 0, 0, {}}));
    // After ORIGIN(0, 0): the save of the rectangle, and nothing else.
    ASSERT_EQ(run.ops.size(), o[3] + 3);
    EXPECT_EQ(run.ops[o[3] + 1], (Op{Kind::save, 10, 10, "d:\\data\\map\\abceig.bmp          "}));
    EXPECT_EQ(run.ops[o[3] + 2], (Op{Kind::save, 1000, 630, {}}));
    EXPECT_EQ(run.err, "");

    // Console: each caption, then that map's 14 lines.
    ASSERT_EQ(run.lines.size(), 45u);
    EXPECT_EQ(run.lines[0], " first eigen");
    EXPECT_EQ(run.lines[15], " second eigen");
    EXPECT_EQ(run.lines[30], " third eigen");
    EXPECT_EQ(run.lines[1], "          1         2         3         4         5         6");
    EXPECT_EQ(run.lines[11], run.lines[1]);
    EXPECT_EQ(run.lines[13], " int.:  10.      max:  60.      min:   1.");
    EXPECT_EQ(run.lines[28], " int.:  10.      max:  -1.      min: -60.");
    EXPECT_EQ(run.lines[43], " int.:  10.      max: 160.      min: 101.");
}

// [channel-to-node] kept channel 6*(IX-1)+IY of component K is drawn at node
// (IX, IY) of map K: the node values are the last 120 drawing calls of each map.
TEST(ChartPage, EachMapShowsItsComponentAtTheChannelsNodes) {
    const MapValues IFL = sample_values();
    MapGrid MAPV;
    const PageRun run = run_page(IFL, "sample500   ", "x.bmp", MAPV);
    const std::vector<std::size_t> o = origins(run.ops);
    ASSERT_EQ(o.size(), 4u);
    for (int K = 1; K <= 3; ++K) {
        const std::size_t end = o[std::size_t(K)];  // the next map's origin, or ORIGIN(0, 0)
        ASSERT_GE(end - o[std::size_t(K - 1)], 120u);
        std::size_t i = end - 120;
        for (int IX = 1; IX <= 10; ++IX) {
            for (int IY = 1; IY <= 6; ++IY, i += 2) {
                const kit::Point16 p = detail::project(100 * IX - 100, 100 * IY - 100);
                EXPECT_EQ(run.ops[i], (Op{Kind::move, p.x, p.y, {}})) << K << " " << IX << " " << IY;
                char want[8];
                std::snprintf(want, sizeof want, "%3d", int(IFL(6 * (IX - 1) + IY, K)));
                EXPECT_EQ(run.ops[i + 1].text, want) << K << " " << IX << " " << IY;
            }
        }
    }
    // The title never shows more than 7 characters.
    EXPECT_EQ(run.ops[6].text, "sample5");
    // MAPV is left holding the third map, its position 11 closed.
    for (int IY = 1; IY <= 6; ++IY) EXPECT_EQ(MAPV(11, IY), IFL(IY, 3));
}

// The whole page on a real surface: the pixels where the page draws them, and
// the save of the rectangle handed to the chart with the image's name.
TEST(ChartPage, DrawsOnTheSurfaceItIsGivenAndSavesTheRectangle) {
    int saves = 0;
    kit::OffscreenChart chart([&](std::string_view name, const kit::detail::Canvas&, const kit::detail::Rect&) {
        ++saves;
        return std::int16_t(name == "abceig.bmp" ? 0 : -1);
    });
    console::LineCollector out;
    EXPECT_EQ(chart_page(chart, out, sample_values(), "abc", "abceig.bmp"), 0);
    EXPECT_EQ(lines_of(out.text).size(), 45u);
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(chart.saved().has_value());
    EXPECT_EQ(chart.saved()->name, "abceig.bmp");
    EXPECT_EQ(chart.saved()->rect.x1, 10);
    EXPECT_EQ(chart.saved()->rect.y1, 10);
    EXPECT_EQ(chart.saved()->rect.x2, 1000);
    EXPECT_EQ(chart.saved()->rect.y2, 630);
    // White background; black, red and blue where the page draws them.
    const kit::detail::Canvas& c = chart.canvas();
    EXPECT_EQ(c.at(5, 5), 0xFFFFFFu);
    EXPECT_EQ(c.at(200 + 150, 250), 0x000000u) << "the first map's outer circle, straight right";
    // The red and blue ones are texts: where no glyph can be rendered the
    // lines are drawn alone.
    std::set<std::uint32_t> colours(c.px.begin(), c.px.end());
    if (kit::detail::fonts_ready()) {
        EXPECT_EQ(colours, (std::set<std::uint32_t>{0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000}));
    } else {
        EXPECT_EQ(colours, (std::set<std::uint32_t>{0xFFFFFF, 0x000000}));
    }
    // A save that fails is the page's result.
    kit::OffscreenChart refusing([](std::string_view, const kit::detail::Canvas&, const kit::detail::Rect&) {
        return std::int16_t(-1);
    });
    EXPECT_EQ(chart_page(refusing, out, sample_values(), "abc", "abceig.bmp"), -1);
}
