// test_png.cpp - the PNG of a rectangle holds the pixels of the canvas and
// of its BMP.
//
// Both files are read back by a decoder that is not ours (image_decode.h:
// ImageMagick on Linux, the Windows Imaging Component on Windows) into RGB
// and compared with the canvas's pixels, every one, over a table of
// canvases: every bit depth of the indexed image (1, 2, 4 and 8 bits, row
// lengths that do not fill a byte), the RGB image of a canvas with more than
// 256 colours, a canvas in 32-bit storage whose rectangle has few colours,
// and rectangles reaching off the surface (black there). The file's header
// is checked for the colour type and depth the encoder promises; a failing
// sink is reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bmp.h"
#include "canvas.h"
#include "failing_sink.h"
#include "files_read.h"
#include "image_decode.h"
#include "png.h"
#include "temp_folder.h"
#include "vector_sink.h"

namespace {

namespace fs = std::filesystem;
using kit::detail::ByteSink;
using kit::detail::Canvas;
using kit::detail::Rect;

using dztest::file_bytes;

// A fresh, empty folder under the build folder's Testing area, one per test
// and process (a random part keeps test programs run side by side apart).
fs::path fresh_dir(const std::string& tag) {
    return dztest::make_temp_folder(fs::path(DZ_BINARY_DIR) / "Testing", "kit-png-" + tag);
}

// The rectangle's pixels on the canvas as R, G, B bytes, row by row (black
// off the surface).
std::string canvas_rgb(const Canvas& c, const Rect& r) {
    std::string rgb;
    for (std::int64_t y = r.y1; y <= r.y2; ++y)
        for (std::int64_t x = r.x1; x <= r.x2; ++x) {
            const std::uint32_t p = c.at(x, y);  // 0x00BBGGRR
            rgb += char(p & 0xFF);
            rgb += char(p >> 8 & 0xFF);
            rgb += char(p >> 16 & 0xFF);
        }
    return rgb;
}

using dztest::VectorSink;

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
        const std::string missing = kittest::image_decoder_missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        dir_ = fresh_dir(GetParam().name);
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // The file's pixels as R, G, B bytes, read back by the decoder.
    std::string decoded(const fs::path& path, const Rect& r) {
        std::string rgb, why;
        int w = 0, h = 0;
        EXPECT_TRUE(kittest::decode_image(path.string(), rgb, w, h, why)) << why;
        EXPECT_EQ(w, r.x2 - r.x1 + 1) << path;
        EXPECT_EQ(h, r.y2 - r.y1 + 1) << path;
        return rgb;
    }
    fs::path dir_;
};

// The index of the first pixel where two RGB images differ, or their size in pixels.
std::size_t first_difference(const std::string& a, const std::string& b) {
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return k / 3;
}

TEST_P(PngPixels, EqualTheCanvasAndTheBitmap) {
    const Case& t = GetParam();
    const Canvas c = canvas_of(t.w, t.h, t.colours, t.lines);
    std::string reason;
    const fs::path bmp = dir_ / "chart.bmp", png = dir_ / "chart.png";
    ASSERT_TRUE(kit::detail::write_file_atomically(
        bmp.string(), [&](ByteSink& s) { return kit::detail::encode_bmp(s, c, t.r); }, reason))
        << reason;
    ASSERT_TRUE(kit::detail::write_file_atomically(
        png.string(), [&](ByteSink& s) { return kit::detail::encode_png(s, c, t.r, reason); }, reason))
        << reason;

    const std::vector<unsigned char> file = file_bytes(png);
    ASSERT_GT(file.size(), 33u);
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 4), "PNG");
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 | std::uint32_t(file[at + 2]) << 8 |
               std::uint32_t(file[at + 3]);
    };
    EXPECT_EQ(be32(16), std::uint32_t(t.r.x2 - t.r.x1 + 1)) << "width";
    EXPECT_EQ(be32(20), std::uint32_t(t.r.y2 - t.r.y1 + 1)) << "height";
    const std::string want = canvas_rgb(c, t.r);
    std::set<std::string> colours;
    for (std::size_t k = 0; k + 3 <= want.size(); k += 3) colours.insert(want.substr(k, 3));
    EXPECT_EQ(int(colours.size()), t.in_rectangle) << "colours in the rectangle";
    // Indexed with the fewest bits that hold them, or RGB beyond 256.
    const int n = int(colours.size());
    EXPECT_EQ(int(file[25]), n <= 256 ? 3 : 2) << "colour type";
    EXPECT_EQ(int(file[24]), n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8) << "bit depth";

    const std::string from_png = decoded(png, t.r), from_bmp = decoded(bmp, t.r);
    ASSERT_EQ(from_png.size(), want.size());
    ASSERT_EQ(from_bmp.size(), want.size());
    EXPECT_EQ(first_difference(from_png, want), want.size() / 3) << "first pixel of the PNG off the canvas";
    EXPECT_EQ(first_difference(from_png, from_bmp), want.size() / 3) << "first pixel of the PNG off the BMP";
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
        // Rows 2 and below hold colours 80 to 199 of the canvas's 200: the
        // rectangle's palette numbers them anew.
        Case{"band_of_a_narrow_canvas_renumbered", 120, 70, 200, false, {0, 2, 119, 69}, 121},
        Case{"single_pixel", 1, 1, 1, false, {0, 0, 0, 0}, 1},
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

    const fs::path dir = fresh_dir("fail");
    ASSERT_FALSE(dir.empty());
    const fs::path path = dir / "chart.png";
    EXPECT_FALSE(kit::detail::write_file_atomically(
        path.string(),
        [&](ByteSink& s) {
            kittest::FailingSink failing(s, 100);
            return kit::detail::encode_png(failing, c, {0, 0, 299, 199}, reason);
        },
        reason));
    EXPECT_TRUE(fs::is_empty(dir)) << "a temporary file was left";
    std::error_code ec;
    fs::remove_all(dir, ec);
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

// Threads encode at once, as a batch's workers do (each with its own
// encoder; on Windows each joins COM on its own, and one is already in a
// single-threaded apartment, as a window's thread is): every file is the one
// a single thread writes.
TEST(PngFile, ThreadsAtOnceWriteTheSameBytes) {
    const Canvas chart = canvas_of(1010, 640, 4, true);
    const Canvas many = canvas_of(200, 90, 1000);
    VectorSink chart_alone, many_alone;
    std::string reason;
    ASSERT_TRUE(kit::detail::encode_png(chart_alone, chart, {10, 10, 1000, 630}, reason)) << reason;
    ASSERT_TRUE(kit::detail::encode_png(many_alone, many, {0, 0, 199, 89}, reason)) << reason;
    constexpr int kThreads = 6, kEach = 4;
    std::vector<int> equal(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const auto encode = [&] {
                for (int k = 0; k < kEach; ++k) {
                    VectorSink a, b;
                    std::string why;
                    equal[std::size_t(t)] += kit::detail::encode_png(a, chart, {10, 10, 1000, 630}, why) &&
                                             a.bytes == chart_alone.bytes &&
                                             kit::detail::encode_png(b, many, {0, 0, 199, 89}, why) &&
                                             b.bytes == many_alone.bytes;
                }
            };
            if (t == 0) {
                kittest::in_single_threaded_apartment(encode);
            } else {
                encode();
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(equal[std::size_t(t)], kEach) << "thread " << t;
}

}  // namespace
