// test_svg.cpp - the recording chart and the SVG writer on small scripts:
// what becomes a path, a dot, a text; clear and clipping; escaping; the
// rectangle a save records; and that the surface behind draws as without it.
// The whole chart page against its bitmap is in tests/cli/test_svg_chart.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chart_window.h"
#include "font.h"
#include "kit_test_util.h"
#include "svg.h"
#include "window_registry.h"

namespace {

using kit::SvgRecorder;
using kit::detail::ChartWindow;

// The document's body: what follows the <svg ...> line, without </svg>.
std::string body(const SvgRecorder& rec, const kit::detail::Rect& r = {0, 0, 199, 99}) {
    const std::string doc = kit::svg_document(rec.recording(), r);
    const std::size_t start = doc.find(">\n", doc.find("<svg")) + 2;
    return doc.substr(start, doc.rfind("</svg>") - start);
}

std::string path(const std::string& colour, const std::string& d) {
    return "<path fill=\"none\" stroke=\"" + colour + "\" stroke-linecap=\"square\" stroke-linejoin=\"round\" d=\"" +
           d + "\"/>\n";
}

struct StrokeCase {
    const char* what;
    std::function<void(kit::ChartOps&)> draw;
    std::string want;
};

TEST(SvgRecorder, StrokesBecomePathsAtPixelCentres) {
    const std::vector<StrokeCase> cases = {
        {"one pen-down stroke, level, upright and slanted lines",
         [](kit::ChartOps& c) {
             c.move_to(10, 20);
             c.line_to(15, 20);
             c.line_to(15, 23);
             c.line_to(13, 24);
         },
         path("#fff", "M10.5 20.5h5v3l-2 1")},
        {"a repeated command is left out; a minus sign separates",
         [](kit::ChartOps& c) {
             c.move_to(10, 20);
             c.line_to(13, 20);
             c.line_to(11, 20);
             c.line_to(12, 21);
             c.line_to(10, 24);
             c.line_to(11, 25);
         },
         path("#fff", "M10.5 20.5h3-2l1 1-2 3 1 1")},
        {"a move elsewhere starts a subpath; a move to the pen continues",
         [](kit::ChartOps& c) {
             c.move_to(10, 20);
             c.line_to(15, 20);
             c.move_to(15, 20);
             c.line_to(15, 25);
             c.move_to(30, 40);
             c.line_to(30, 45);
         },
         path("#fff", "M10.5 20.5h5v5M30.5 40.5v5")},
        {"a colour change starts a path",
         [](kit::ChartOps& c) {
             c.move_to(10, 20);
             c.line_to(15, 20);
             c.set_color(0x0000FF);
             c.line_to(15, 25);
         },
         path("#fff", "M10.5 20.5h5") + path("#f00", "M15.5 20.5v5")},
        {"a line from a pixel to itself is that pixel; inside a stroke it adds nothing",
         [](kit::ChartOps& c) {
             c.set_color(0x123456);
             c.move_to(5, 6);
             c.line_to(5, 6);
             c.move_to(10, 20);
             c.line_to(12, 20);
             c.line_to(12, 20);
             c.line_to(12, 22);
         },
         path("#563412", "M10.5 20.5h2v2") + "<rect x=\"5\" y=\"6\" width=\"1\" height=\"1\" fill=\"#563412\"/>\n"},
        {"logical points land on the origin; the pen stays where it is when the origin moves",
         [](kit::ChartOps& c) {
             c.set_origin(100, 50);
             c.move_to(-3, 2);
             c.line_to(0, 2);
             c.set_origin(0, 0);
             c.line_to(100, 60);
         },
         path("#fff", "M97.5 52.5h3v8")},
        {"without a move the pen starts where the surface has it: its centre",
         [](kit::ChartOps& c) { c.line_to(110, 50); }, path("#fff", "M100.5 50.5h10")},
        {"negative pixels; strokes wholly outside the rectangle are left out",
         [](kit::ChartOps& c) {
             c.move_to(-3, 5);
             c.line_to(2, 5);
             c.move_to(-30, 5);
             c.line_to(-2, 7);
             c.move_to(250, 5);
             c.line_to(260, 90);
         },
         path("#fff", "M-2.5 5.5h5")},
    };
    for (const StrokeCase& c : cases) {
        ChartWindow window(1, 200, 100, kit::detail::save_bitmap_file);
        SvgRecorder rec(window);
        c.draw(rec);
        EXPECT_EQ(body(rec), c.want) << c.what;
    }
}

// Recording is opt-in per call path: the chart window has no hook of its
// own, so drawing that does not pass through a recorder (a run that writes
// no SVG constructs none) records nothing, even with one attached.
TEST(SvgRecorder, RecordsOnlyWhatPassesThroughIt) {
    ChartWindow window(1, 200, 100, kit::detail::save_bitmap_file);
    SvgRecorder rec(window);
    window.set_background(0xFFFFFF);
    window.clear();
    window.move_to(1, 1);
    window.line_to(50, 1);
    EXPECT_TRUE(rec.recording().items.empty());
    EXPECT_FALSE(rec.recording().background.has_value());
    EXPECT_FALSE(rec.recording().saved.has_value());
}

TEST(SvgRecorder, ClearPaintsOverWhatWasDrawn) {
    ChartWindow window(1, 200, 100, kit::detail::save_bitmap_file);
    SvgRecorder rec(window);
    rec.move_to(1, 1);
    rec.line_to(50, 1);
    EXPECT_EQ(body(rec), path("#fff", "M1.5 1.5h49")) << "never cleared: no background";
    rec.set_background(0xFFFFFF);
    rec.clear();
    rec.set_background(0x0000FF);  // used by a later clear only
    rec.set_color(0);
    rec.line_to(50, 9);
    EXPECT_EQ(body(rec, {10, 0, 109, 49}),
              "<rect x=\"10\" y=\"0\" width=\"100\" height=\"50\" fill=\"#fff\"/>\n" + path("#000", "M50.5 1.5v8"));
}

// The font request behind every text, as the chart window sizes it.
std::shared_ptr<kit::detail::Font> font_of(const char* options) {
    std::string warning;
    return kit::detail::open_font(*kit::detail::parse_font_options(options), warning);
}

TEST(SvgRecorder, TextsKeepTheirCellColourAndCharacters) {
    ChartWindow window(1, 200, 100, kit::detail::save_bitmap_file), plain(1, 200, 100, kit::detail::save_bitmap_file);
    SvgRecorder rec(window);
    for (kit::ChartOps* c : {static_cast<kit::ChartOps*>(&rec), static_cast<kit::ChartOps*>(&plain)}) {
        c->set_background(0xFFFFFF);
        c->clear();
        c->move_to(5, 5);
        c->draw_text("no font yet");  // nothing drawn, nothing recorded
        c->init_fonts();
        c->set_color(0xFF0000);
        c->select_font("t'Times New Roman'h10w4");
        c->select_font("t'Times New Roman'h10w");  // refused: the font stays
        c->move_to(20, 30);
        c->draw_text(std::string_view("<b>&\"\xE9\x01 x\0tail", 13));
        c->draw_text("  5");
        c->move_to(0, 0);
        c->line_to(199, 99);
    }
    if (!font_of("t'Times New Roman'h10w4")) GTEST_SKIP() << "no face for Times New Roman";
    EXPECT_TRUE(window.canvas().px == plain.canvas().px) << "the recorder changed what the surface drew";

    const auto& items = rec.recording().items;
    ASSERT_EQ(items.size(), 3u);
    const auto& a = std::get<kit::Recording::Text>(items[0]);
    const auto& b = std::get<kit::Recording::Text>(items[1]);
    EXPECT_EQ(a.text, U"<b>&\"\u00E9\u0001 x") << "the text ends at a NUL";
    EXPECT_EQ(a.cell, (kit::Pixel{20, 30}));
    EXPECT_EQ(a.font, (kit::detail::FontSpec{"Times New Roman", 10, 4}));
    EXPECT_EQ(a.rgb, 0xFF0000u);
    EXPECT_GT(a.advance, 0);
    EXPECT_EQ(b.cell, (kit::Pixel{20 + a.advance, 30})) << "the second text starts where the first ended";
    ChartWindow probe(1, 200, 100, kit::detail::save_bitmap_file);
    probe.init_fonts();
    probe.select_font("t'Times New Roman'h10w4");
    probe.move_to(20, 30);
    probe.draw_text(std::string_view("<b>&\"\xE9\x01 x", 9));
    probe.draw_text("  5");
    EXPECT_EQ(b.cell.x + b.advance, probe.position().x) << "advances as the surface moved its position";

    // The baseline where the chart window puts it: the cell's top plus the font's ascent.
    const std::string doc = body(rec);
    const std::string baseline = std::to_string(30 + font_of("t'Times New Roman'h10w4")->ascent());
    EXPECT_NE(doc.find("<text transform=\"translate(20 " + baseline + ")scale("), std::string::npos) << doc;
    EXPECT_NE(doc.find(">&lt;b&gt;&amp;&quot;\xC3\xA9\xEF\xBF\xBD x</text>"), std::string::npos)
        << "escaped, Latin-1 as UTF-8, a control character replaced: " << doc;
    // Blanks at the ends move the origin instead of being drawn (the chart
    // test holds the result to the bitmap); the blank inside stays.
    EXPECT_NE(doc.find(">5</text>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find(">  5</text>"), std::string::npos) << doc;
    EXPECT_NE(doc.find(" x</text>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<g font-family=\"'Times New Roman', 'Liberation Serif', serif\" font-size=\""),
              std::string::npos);
    EXPECT_EQ(doc, body(rec)) << "the same recording, the same bytes";

    const std::string xmllint = kittest::tool("xmllint");
    if (xmllint.empty()) GTEST_SKIP() << "xmllint (libxml2-utils) is missing";
    const std::string dir = kittest::temp_dir("svg-text");
    window.save_image(dir + "/t.bmp", 0, 0, 199, 99);
    rec.save_image(dir + "/t.bmp", 0, 0, 199, 99);
    std::string reason;
    ASSERT_TRUE(kit::save_svg(dir + "/t.svg", rec.recording(), reason)) << reason;
    int st = -1;
    const std::string out = kittest::run("'" + xmllint + "' --noout '" + dir + "/t.svg' 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    kittest::run("rm -rf '" + dir + "'");
}

TEST(SvgRecorder, SaveRecordsTheRectangleTheWindowSaves) {
    const std::string dir = kittest::temp_dir("svg-save");
    ChartWindow window(1, 200, 100, kit::detail::save_bitmap_file);
    SvgRecorder rec(window);
    std::string reason;
    EXPECT_FALSE(kit::save_svg(dir + "/none.svg", rec.recording(), reason));
    EXPECT_EQ(reason, "no rectangle of the chart was saved");
    rec.set_origin(20, 10);
    EXPECT_EQ(rec.save_image(dir + "/a.bmp", 30, 40, -10, 5), 0) << "forwarded: the window wrote the file";
    ASSERT_TRUE(rec.recording().saved.has_value());
    const kit::detail::Rect r = *rec.recording().saved;
    EXPECT_EQ((std::vector<std::int64_t>{r.x1, r.y1, r.x2, r.y2}), (std::vector<std::int64_t>{10, 15, 50, 50}));
    EXPECT_TRUE(kittest::exists(dir + "/a.bmp"));
    ASSERT_TRUE(kit::save_svg(dir + "/a.svg", rec.recording(), reason)) << reason;
    const auto svg = kittest::read_file(dir + "/a.svg");
    EXPECT_NE(std::string(svg.begin(), svg.end()).find("width=\"41\" height=\"36\" viewBox=\"10 15 41 36\""),
              std::string::npos);
    // Any rectangle, saved or not.
    ASSERT_TRUE(kit::save_svg(dir + "/b.svg", rec.recording(), {0, 0, 9, 4}, reason)) << reason;
    const auto b = kittest::read_file(dir + "/b.svg");
    EXPECT_NE(std::string(b.begin(), b.end()).find("width=\"10\" height=\"5\" viewBox=\"0 0 10 5\""),
              std::string::npos);
    // A folder that does not exist: false, a reason, nothing left behind.
    EXPECT_FALSE(kit::save_svg(dir + "/missing/a.svg", rec.recording(), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(kittest::list_dir(dir), (std::vector<std::string>{"a.bmp", "a.svg", "b.svg"}));
    kittest::run("rm -rf '" + dir + "'");
}

}  // namespace

namespace {

// The metrics the texts are sized with, read from the face file that the
// chart window's lookup finds: Times New Roman and Liberation Serif share
// the cell (1825 + 443 of 2048 units) and the advances (digits 1024, the
// blank 512, "W" 1933).
TEST(SvgFaceMetrics, ReadFromTheFaceTheChartWindowUses) {
    const std::optional<kit::FaceMetrics> m = kit::face_metrics("Times New Roman");
    if (!m) GTEST_SKIP() << "no face for Times New Roman";
    EXPECT_EQ(m->units_per_em, 2048);
    EXPECT_EQ(m->ascent, 1825);
    EXPECT_EQ(m->descent, 443);
    ASSERT_EQ(m->advances.size(), 256u);
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(m->advances[std::size_t(c)], 1024) << c;
    EXPECT_EQ(m->advances[' '], 512);
    EXPECT_EQ(m->advances['W'], 1933);
    EXPECT_FALSE(kit::face_metrics("No Such Face At All").has_value());
}

}  // namespace
