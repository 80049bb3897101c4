// test_svg_chart.cpp - the SVG of the real chart page held against its bitmap,
// with tools that share no code with the program: xmllint parses the
// document, rsvg-convert renders it, ImageMagick decodes the PNG and the BMP.
//
// For each fixture file the page is drawn once through an SvgRecorder in
// front of an off-screen chart window (bitmap and SVG from the same calls)
// and once on a plain window (the bitmap must not change by a bit). Then:
// - lines: the bitmap's black pixels and the rendering's dark neutral pixels
//   (anti-aliased line pixels) each lie within 1 pixel of the other's, for
//   at least 98 % of them. Black is also the colour of the title and the map
//   letters, so the cells of black texts (from the SVG's attributes, grown by
//   2 pixels) are left out on both sides;
// - texts: for each blue node value, red label and the title, the box of the
//   bitmap's pixels of the text's colour around the text's cell (position,
//   font size and textLength from the SVG's attributes) lies in that cell,
//   and the rendering's box of the same colour matches it within 2 pixels on
//   every side (rsvg-convert does not apply textLength: the width it draws
//   comes from the font size and the horizontal scale alone). The one-letter black map letters touch the outer circle and
//   are checked by the line comparison's exclusion only.
// Failing cases leave the SVG, its rendering and the bitmap under Testing/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit_test_util.h"
#include "chart_of_file.h"
#include "chart_window.h"
#include "svg.h"
#include "window_registry.h"

namespace {

using kittest::run;
using kittest::tool;

constexpr int W = 991, H = 621;  // the saved rectangle (10, 10)-(1000, 630)
constexpr int X0 = 10, Y0 = 10;

// An RGB image decoded by ImageMagick, in chart-window pixels.
struct Image {
    std::vector<unsigned char> rgb;
    bool inside(int x, int y) const { return x >= X0 && y >= Y0 && x < X0 + W && y < Y0 + H; }
    const unsigned char* at(int x, int y) const {
        return rgb.data() + (std::size_t(y - Y0) * W + std::size_t(x - X0)) * 3;
    }
};

bool decode(const std::string& convert, const std::string& file, Image& img) {
    const std::string raw = file + ".rgb";
    int st = -1;
    run("'" + convert + "' '" + file + "' -background white -alpha remove -depth 8 'rgb:" + raw + "' 2>&1", &st);
    if (st != 0) return false;
    img.rgb = kittest::read_file(raw);
    return img.rgb.size() == std::size_t(W) * H * 3;
}

struct SvgText {
    double x = 0;
    int baseline = 0;
    double em = 0, xscale = 1, length = 0;
    std::string fill, text;
    // The cell from the attributes: Liberation Serif's (and Times New
    // Roman's) Windows ascent and descent, 1825 and 443 units of 2048.
    int top() const { return int(std::floor(baseline - em * 1825 / 2048)); }
    int bottom() const { return int(std::ceil(baseline + em * 443 / 2048)); }
    int left() const { return int(std::floor(x)); }
    int right() const { return int(std::ceil(x + length * xscale)); }
};

// The text after `key` in element up to the next `stop`; empty when absent.
std::string after(const std::string& element, std::string_view key, char stop) {
    const std::size_t at = element.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return element.substr(from, element.find(stop, from) - from);
}

// The texts of the document: each group of one font and colour, and each text
// element in it, cut out by plain search (std::regex recurses once per
// character and overflows an instrumented build's stack on a whole document).
std::vector<SvgText> texts_of(const std::string& svg) {
    std::vector<SvgText> out;
    for (std::size_t at = svg.find("<g font-family="); at != std::string::npos; at = svg.find("<g font-family=", at)) {
        const std::size_t head_end = svg.find('>', at);
        const std::size_t end = svg.find("</g>", head_end);
        if (head_end == std::string::npos || end == std::string::npos) break;
        const std::string head = svg.substr(at, head_end + 1 - at);
        at = end;
        for (std::size_t t0 = svg.find("<text ", head_end); t0 != std::string::npos && t0 < end;
             t0 = svg.find("<text ", t0 + 1)) {
            const std::size_t t1 = svg.find("</text>", t0);
            if (t1 == std::string::npos || t1 > end) break;
            const std::string element = svg.substr(t0, t1 - t0);
            const std::string translate = after(element, "translate(", ')');
            const std::size_t blank = translate.find(' ');
            if (blank == std::string::npos) continue;
            SvgText s;
            s.em = std::stod(after(head, "font-size=\"", '"'));
            s.fill = after(head, "fill=\"", '"');
            s.x = std::stod(translate.substr(0, blank));
            s.baseline = std::stoi(translate.substr(blank + 1));
            if (const std::string scale = after(element, ")scale(", ' '); !scale.empty()) s.xscale = std::stod(scale);
            s.length = std::stod(after(element, "textLength=\"", '"'));
            s.text = element.substr(element.find('>') + 1);
            out.push_back(s);
        }
    }
    return out;
}

struct Box {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -(1 << 30), y2 = -(1 << 30);
    bool empty() const { return x1 > x2; }
    void add(int x, int y) {
        x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x1 << ", " << b.y1 << ")-(" << b.x2 << ", " << b.y2 << ")";
}

bool bitmap_black(const unsigned char* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
// A rendered line pixel: dark and about grey (a blue text over a line is not one).
bool rendered_dark(const unsigned char* p) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi < 160 && hi - lo < 64;
}
// A pixel of colour fill ("#00f", "#f00", "#000"): exact in the bitmap,
// clearly that colour in the rendering.
bool bitmap_is(const unsigned char* p, const std::string& fill) {
    if (fill == "#00f") return p[0] == 0 && p[1] == 0 && p[2] == 255;
    if (fill == "#f00") return p[0] == 255 && p[1] == 0 && p[2] == 0;
    return bitmap_black(p);
}
bool rendered_is(const unsigned char* p, const std::string& fill) {
    if (fill == "#00f") return p[2] - std::max(p[0], p[1]) > 96;
    if (fill == "#f00") return p[0] - std::max(p[1], p[2]) > 96;
    return std::max({p[0], p[1], p[2]}) < 160;
}

struct Fixture {
    const char* tag;
    const char* file;  // under the source folder
    const char* name;  // the typed name, 12 characters
};
constexpr Fixture FIXTURES[] = {
    {"sample500", "samples/sample500.txt", "sample500   "},
    {"abc", "tests/e2e/fixtures/abc.txt", "abc         "},
};

class SvgChart : public testing::TestWithParam<Fixture> {};

TEST_P(SvgChart, RendersAsTheBitmapLooks) {
    const std::string rsvg = tool("rsvg-convert"), xmllint = tool("xmllint"), convert = tool("convert");
    if (rsvg.empty() || xmllint.empty() || convert.empty())
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin), xmllint (libxml2-utils) or convert (imagemagick) is missing";
    const Fixture& f = GetParam();
    const std::string dir = kittest::temp_dir(std::string("svg-") + f.tag);
    ASSERT_FALSE(dir.empty());
    const MapValues IFL = dztest::map_values_of(std::string(DZ_SOURCE_DIR) + "/" + f.file);

    // Bitmap and SVG from the same calls; the same page on a plain window.
    kit::detail::ChartWindow window(12, kit::detail::kOffscreenWidth, kit::detail::kOffscreenHeight, kit::detail::save_bitmap_file);
    kit::SvgRecorder recorder(window);
    dztest::draw_chart_page_on(recorder, IFL, f.name, dir + "/chart.bmp");
    kit::detail::ChartWindow plain(12, kit::detail::kOffscreenWidth, kit::detail::kOffscreenHeight, kit::detail::save_bitmap_file);
    dztest::draw_chart_page_on(plain, IFL, f.name, dir + "/plain.bmp");
    EXPECT_TRUE(window.canvas().px == plain.canvas().px) << "the recorder changed the raster";
    EXPECT_EQ(kittest::read_file(dir + "/chart.bmp"), kittest::read_file(dir + "/plain.bmp"));

    ASSERT_TRUE(recorder.recording().saved.has_value());
    std::string reason;
    ASSERT_TRUE(kit::save_svg(dir + "/chart.svg", recorder.recording(), reason)) << reason;
    const std::string svg(reinterpret_cast<const char*>(kittest::read_file(dir + "/chart.svg").data()),
                          kittest::read_file(dir + "/chart.svg").size());
    ASSERT_NE(svg.find("width=\"991\" height=\"621\" viewBox=\"10 10 991 621\""), std::string::npos);
    for (const char* banned : {"<image", "<script", "href", "url(", "<foreignObject", "<style"})
        EXPECT_EQ(svg.find(banned), std::string::npos) << banned;

    int st = -1;
    const std::string lint = run("'" + xmllint + "' --noout '" + dir + "/chart.svg' 2>&1", &st);
    EXPECT_EQ(st, 0) << lint;
    run("'" + rsvg + "' '" + dir + "/chart.svg' -o '" + dir + "/chart.png' 2>&1", &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(run("'" + tool("identify") + "' -format '%w %h' '" + dir + "/chart.png'"), "991 621");

    Image bmp, png;
    ASSERT_TRUE(decode(convert, dir + "/chart.bmp", bmp));
    ASSERT_TRUE(decode(convert, dir + "/chart.png", png));

    const std::vector<SvgText> texts = texts_of(svg);
    ASSERT_GE(texts.size(), 1u + 3u + 3 * (10u + 60u)) << "title, labels, letters and node values";

    // Lines, both ways, outside the cells of black texts.
    std::vector<bool> excluded(std::size_t(W) * H, false);
    for (const SvgText& t : texts) {
        if (t.fill != "#000") continue;
        for (int y = t.top() - 2; y <= t.bottom() + 2; ++y)
            for (int x = t.left() - 2; x <= t.right() + 2; ++x)
                if (bmp.inside(x, y)) excluded[std::size_t(y - Y0) * W + std::size_t(x - X0)] = true;
    }
    auto near = [](const Image& img, int x, int y, bool (*is)(const unsigned char*)) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.inside(x + dx, y + dy) && is(img.at(x + dx, y + dy))) return true;
        return false;
    };
    long black = 0, black_hit = 0, dark = 0, dark_hit = 0;
    for (int y = Y0; y < Y0 + H; ++y) {
        for (int x = X0; x < X0 + W; ++x) {
            if (excluded[std::size_t(y - Y0) * W + std::size_t(x - X0)]) continue;
            if (bitmap_black(bmp.at(x, y))) {
                ++black;
                black_hit += near(png, x, y, rendered_dark);
            }
            if (rendered_dark(png.at(x, y))) {
                ++dark;
                dark_hit += near(bmp, x, y, bitmap_black);
            }
        }
    }
    ASSERT_GT(black, 5000) << "the chart has its circles and contours";
    EXPECT_GE(double(black_hit), 0.98 * double(black)) << black_hit << " of " << black << " line pixels";
    EXPECT_GE(double(dark_hit), 0.98 * double(dark)) << dark_hit << " of " << dark << " rendered pixels";
    std::printf("%s: %ld of %ld bitmap line pixels near a rendered one, %ld of %ld rendered near a bitmap one\n",
                f.tag, black_hit, black, dark_hit, dark);

    // Texts: the same boxes.
    int checked = 0;
    for (const SvgText& t : texts) {
        if (t.fill == "#000" && t.text.size() == 1) continue;  // a map letter
        Box cell{t.left(), t.top(), t.right(), t.bottom()}, b, r;
        for (int y = cell.y1 - 2; y <= cell.y2 + 2; ++y) {
            for (int x = cell.x1 - 2; x <= cell.x2 + 2; ++x) {
                if (!bmp.inside(x, y)) continue;
                if (bitmap_is(bmp.at(x, y), t.fill)) b.add(x, y);
                if (rendered_is(png.at(x, y), t.fill)) r.add(x, y);
            }
        }
        ++checked;
        ASSERT_FALSE(b.empty()) << "'" << t.text << "' at " << t.x << ", " << t.baseline << ": nothing in the bitmap";
        ASSERT_FALSE(r.empty()) << "'" << t.text << "' at " << t.x << ", " << t.baseline << ": nothing rendered";
        EXPECT_TRUE(b.x1 >= cell.x1 - 1 && b.x2 <= cell.x2 + 1 && b.y1 >= cell.y1 - 1 && b.y2 <= cell.y2 + 1)
            << "'" << t.text << "': bitmap glyphs " << b << " outside the cell " << cell;
        EXPECT_TRUE(std::abs(b.x1 - r.x1) <= 2 && std::abs(b.x2 - r.x2) <= 2 && std::abs(b.y1 - r.y1) <= 2 &&
                    std::abs(b.y2 - r.y2) <= 2)
            << "'" << t.text << "' at " << t.x << ", " << t.baseline << ": bitmap " << b << ", rendered " << r;
    }
    EXPECT_GE(checked, 1 + 3 + 3 * 60);
    if (!HasFailure()) run("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SvgChart, testing::ValuesIn(FIXTURES),
                         [](const testing::TestParamInfo<Fixture>& i) { return std::string(i.param.tag); });

}  // namespace
