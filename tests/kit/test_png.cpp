// test_png.cpp - the PNG of a rectangle holds the pixels of its BMP.
//
// Both files are read back by ImageMagick (an independent decoder) into raw
// RGB and compared byte for byte, over a table of canvases: every bit depth
// of the indexed image (1, 2, 4 and 8 bits, row lengths that do not fill a
// byte), the RGB image of a canvas with more than 256 colours, a canvas in
// 32-bit storage whose rectangle has few colours, and rectangles reaching
// off the surface (black there). The file's header is checked for the
// colour type and depth the encoder promises; a failing sink is reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bmp.h"
#include "canvas.h"
#include "failing_sink.h"
#include "kit_test_util.h"
#include "png.h"

namespace {

using kit::detail::ByteSink;
using kit::detail::Canvas;
using kit::detail::Rect;

class VectorSink final : public ByteSink {
public:
    bool write(const void* data, std::size_t n) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return true;
    }
    std::vector<unsigned char> bytes;
};

// A canvas of `colours` distinct colours (1 to 1000): a white field and
// colour k (k = 1 ..) either at pixel 3k, row by row, so that each colour
// is exactly where it is put, or as a long line across the surface, as a
// chart's strokes are.
std::uint32_t colour(int k) { return std::uint32_t(k) + 0x400000u * std::uint32_t(k % 3); }
Canvas canvas_of(int w, int h, int colours, bool lines = false) {
    Canvas c(w, h);
    c.fill(0xFFFFFF);
    for (int k = 1; k < colours; ++k) {
        if (lines) {
            kit::detail::draw_line(c, 0, k * h / colours, w - 1, h - 1 - k * h / colours, colour(k));
        } else {
            c.put((3 * k) % w, (3 * k) / w, colour(k));
        }
    }
    return c;
}

struct Case {
    const char* name;
    int w, h, colours;
    bool lines;       // colours as lines (else as single pixels)
    Rect r;           // the rectangle written
    int in_rectangle; // distinct colours in it (counted from the decoded BMP)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PngPixels : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        convert_ = kittest::tool("convert");
        if (convert_.empty()) GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps)";
        dir_ = kittest::temp_dir("png");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    // The file's pixels as R, G, B bytes, decoded by ImageMagick.
    std::string decoded(const std::string& path) {
        int status = -1;
        const std::string rgb = kittest::run(convert_ + " '" + path + "' -depth 8 rgb:- 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << "convert " << path;
        return rgb;
    }
    std::string convert_, dir_;
};

TEST_P(PngPixels, EqualTheBitmapsPixels) {
    const Case& t = GetParam();
    const Canvas c = canvas_of(t.w, t.h, t.colours, t.lines);
    std::string reason;
    const std::string bmp = dir_ + "/chart.bmp", png = dir_ + "/chart.png";
    ASSERT_TRUE(kit::detail::write_file_atomically(
        bmp, [&](ByteSink& s) { return kit::detail::encode_bmp(s, c, t.r); }, reason))
        << reason;
    ASSERT_TRUE(kit::detail::write_file_atomically(
        png, [&](ByteSink& s) { return kit::detail::encode_png(s, c, t.r, reason); }, reason))
        << reason;

    const std::vector<unsigned char> file = kittest::read_file(png);
    ASSERT_GT(file.size(), 33u);
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 4), "PNG");
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 | std::uint32_t(file[at + 2]) << 8 |
               std::uint32_t(file[at + 3]);
    };
    EXPECT_EQ(be32(16), std::uint32_t(t.r.x2 - t.r.x1 + 1)) << "width";
    EXPECT_EQ(be32(20), std::uint32_t(t.r.y2 - t.r.y1 + 1)) << "height";
    const std::string want = decoded(bmp), got = decoded(png);
    std::set<std::string> colours;
    for (std::size_t k = 0; k + 3 <= want.size(); k += 3) colours.insert(want.substr(k, 3));
    EXPECT_EQ(int(colours.size()), t.in_rectangle) << "colours in the rectangle";
    // Indexed with the fewest bits that hold them, or RGB beyond 256.
    const int n = int(colours.size());
    EXPECT_EQ(int(file[25]), n <= 256 ? 3 : 2) << "colour type";
    EXPECT_EQ(int(file[24]), n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8) << "bit depth";

    ASSERT_EQ(want.size(), std::size_t((t.r.x2 - t.r.x1 + 1) * (t.r.y2 - t.r.y1 + 1) * 3));
    ASSERT_EQ(got.size(), want.size());
    std::size_t first = 0;
    while (first < want.size() && got[first] == want[first]) ++first;
    EXPECT_EQ(first, want.size()) << "first differing pixel: " << first / 3;
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, PngPixels,
    testing::Values(
        // Four colours, the chart's case: 2 bits per pixel; 37 columns leave a
        // partial last byte.
        Case{"four_colours", 37, 23, 4, true, {0, 0, 36, 22}, 4},
        Case{"one_colour", 13, 5, 1, false, {0, 0, 12, 4}, 1},
        Case{"two_colours", 29, 7, 2, false, {0, 0, 28, 6}, 2},
        Case{"five_colours", 31, 9, 5, false, {0, 0, 30, 8}, 5},
        Case{"sixteen_colours", 33, 17, 16, false, {0, 0, 32, 16}, 16},
        Case{"seventeen_colours", 41, 19, 17, false, {0, 0, 40, 18}, 17},
        Case{"all_256_colours", 120, 70, 256, false, {0, 0, 119, 69}, 256},
        // The 257th colour switches the canvas to words, and the PNG to RGB.
        Case{"257_colours_rgb", 120, 70, 257, false, {0, 0, 119, 69}, 257},
        Case{"1000_colours_rgb", 200, 90, 1000, false, {0, 0, 199, 89}, 1000},
        // A canvas in word storage, a band of it with fewer colours (row 14
        // holds colours 934 to 999, and white): indexed again.
        Case{"wide_canvas_band_of_67_colours", 200, 90, 1000, false, {0, 14, 199, 20}, 67},
        // Off the surface on every side: black there, one more colour.
        Case{"reaching_off_the_surface", 37, 23, 4, true, {-5, -3, 40, 25}, 5},
        Case{"256_colours_and_black_off_the_surface", 120, 70, 256, false, {-1, 0, 119, 69}, 257},
        Case{"wide_reaching_off_the_surface", 120, 70, 300, false, {-4, -2, 121, 72}, 301},
        Case{"wholly_off_the_surface", 10, 10, 3, false, {20, 20, 30, 25}, 1},
        // The chart's own rectangle of its window.
        Case{"chart_rectangle", 1010, 640, 4, true, {10, 10, 1000, 630}, 4}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// A sink that fails at any point makes the encoder fail with a reason, and
// write_file_atomically leaves no file behind.
TEST(PngErrors, FailingSinkIsReported) {
    const Canvas c = canvas_of(300, 200, 4);
    VectorSink whole;
    std::string reason;
    ASSERT_TRUE(kit::detail::encode_png(whole, c, {0, 0, 299, 199}, reason)) << reason;
    for (std::size_t budget : {std::size_t(0), std::size_t(8), std::size_t(40), whole.bytes.size() / 2,
                               whole.bytes.size() - 1}) {
        VectorSink next;
        kittest::FailingSink failing(next, budget);
        reason.clear();
        EXPECT_FALSE(kit::detail::encode_png(failing, c, {0, 0, 299, 199}, reason)) << "budget " << budget;
        EXPECT_FALSE(reason.empty()) << "budget " << budget;
    }

    const std::string dir = kittest::temp_dir("png-fail");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/chart.png";
    EXPECT_FALSE(kit::detail::write_file_atomically(
        path,
        [&](ByteSink& s) {
            kittest::FailingSink failing(s, 100);
            return kit::detail::encode_png(failing, c, {0, 0, 299, 199}, reason);
        },
        reason));
    EXPECT_TRUE(kittest::list_dir(dir).empty()) << "a temporary file was left";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The same canvas gives the same bytes (no time stamps), and a chart of four
// colours is a small file.
TEST(PngFile, DeterministicAndSmall) {
    const Canvas c = canvas_of(1010, 640, 4);
    VectorSink a, b;
    std::string reason;
    ASSERT_TRUE(kit::detail::encode_png(a, c, {10, 10, 1000, 630}, reason)) << reason;
    ASSERT_TRUE(kit::detail::encode_png(b, c, {10, 10, 1000, 630}, reason)) << reason;
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_LT(a.bytes.size(), kit::detail::bmp_file_size(991, 621) / 20);
}

}  // namespace
