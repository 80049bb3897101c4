// test_png_bytes.cpp - an indexed PNG is, byte for byte, the file libspng
// writes of the same image.
//
// The reference here is plain: the palette taken pixel by pixel from
// Canvas::at as png_rows.h describes it, each row's indices packed one at a
// time, and the rows handed to libspng unfiltered with zlib's run-length
// strategy. encode_png must write the same bytes over a table of canvases
// that reach its shortcuts: rows equal to the one above or unlike it in an
// edge pixel only, runs of one colour
// and rows without any, every depth at widths that do and do not fill the
// last group of eight pixels or the last byte, a single pixel, a canvas
// colour left out of the rectangle (indices renumbered), rectangles reaching
// off the surface, a canvas in 32-bit storage. One set of buffers serves the
// whole table, large images before small ones, as a batch's worker uses it.
#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas.h"
#include "png.h"
#include "random.h"
#include "vector_sink.h"

namespace {

using kit::detail::ByteSink;
using kit::detail::Canvas;
using kit::detail::Rect;
using Bytes = std::vector<unsigned char>;

using dztest::VectorSink;

// The palette of the rectangle: a canvas in byte storage lists its colours in
// the order of its own palette, black last when a pixel lies off the surface
// and black is not among them; one in word storage in the order they first
// appear, row by row. Empty beyond 256 colours.
std::vector<std::uint32_t> reference_palette(const Canvas& c, const Rect& r) {
    std::vector<std::uint32_t> palette;
    const auto add = [&](std::uint32_t rgb) {
        if (std::find(palette.begin(), palette.end(), rgb) == palette.end()) palette.push_back(rgb);
    };
    bool off = false;
    if (!c.px.wide()) {
        std::vector<bool> present(c.px.colours(), false);
        for (std::int64_t y = r.y1; y <= r.y2; ++y)
            for (std::int64_t x = r.x1; x <= r.x2; ++x) {
                if (!c.inside(x, y)) {
                    off = true;
                    continue;
                }
                const std::uint32_t rgb = c.at(x, y);
                for (std::size_t k = 0; k < c.px.colours(); ++k)
                    if (c.px.palette()[k] == rgb) present[k] = true;
            }
        for (std::size_t k = 0; k < present.size(); ++k)
            if (present[k]) add(c.px.palette()[k]);
        if (off) add(0);
    } else {
        for (std::int64_t y = r.y1; y <= r.y2; ++y)
            for (std::int64_t x = r.x1; x <= r.x2; ++x) add(c.at(x, y));
    }
    if (palette.size() > 256) palette.clear();
    return palette;
}

// The file libspng writes of the rectangle as an indexed image.
Bytes reference_png(const Canvas& c, const Rect& r) {
    const std::vector<std::uint32_t> palette = reference_palette(c, r);
    EXPECT_FALSE(palette.empty()) << "an indexed rectangle";
    const std::size_t n = palette.size();
    const int depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    const std::uint32_t width = std::uint32_t(r.x2 - r.x1 + 1), height = std::uint32_t(r.y2 - r.y1 + 1);

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = std::uint8_t(depth);
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(ctx, &ihdr);
    spng_plte plte{};
    plte.n_entries = std::uint32_t(n);
    for (std::size_t k = 0; k < n; ++k) {
        plte.entries[k].red = std::uint8_t(palette[k]);
        plte.entries[k].green = std::uint8_t(palette[k] >> 8);
        plte.entries[k].blue = std::uint8_t(palette[k] >> 16);
    }
    spng_set_plte(ctx, &plte);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    int e = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    Bytes row((width * std::uint32_t(depth) + 7) / 8);
    for (std::int64_t y = r.y1; y <= r.y2 && (e == 0 || e == SPNG_EOI); ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (std::int64_t x = r.x1; x <= r.x2; ++x) {
            const auto index = unsigned(std::find(palette.begin(), palette.end(), c.at(x, y)) - palette.begin());
            const std::size_t bit = std::size_t(x - r.x1) * std::size_t(depth);
            row[bit / 8] = std::uint8_t(row[bit / 8] | index << (8 - depth - int(bit % 8)));
        }
        e = spng_encode_row(ctx, row.data(), row.size());
    }
    EXPECT_EQ(e, SPNG_EOI) << spng_strerror(e);
    std::size_t size = 0;
    auto* buffer = static_cast<unsigned char*>(spng_get_png_buffer(ctx, &size, &e));
    Bytes file(buffer, buffer + size);
    std::free(buffer);
    spng_ctx_free(ctx);
    return file;
}

// Distinct colours for k = 0 to 2^24 - 1 (an odd factor is a bijection modulo 2^24).
std::uint32_t colour(int k) { return (0x10203u * std::uint32_t(k) ^ 0x00A05000u) & 0xFFFFFFu; }

struct Case {
    const char* name;
    Canvas (*make)();
    Rect r;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A chart's kind of picture, four colours: a white field, slanted lines of
// two colours and a black one across.
Canvas chart() {
    Canvas c(1010, 640);
    c.fill(0xFFFFFF);
    for (int k = 0; k < 40; ++k) kit::detail::draw_line(c, 20 + 20 * k, 30, 990 - 15 * k, 600, colour(1 + k % 2));
    for (int x = 10; x <= 1000; ++x) c.put(x, 320, 0);
    return c;
}

// n colours, each pixel of a random one: no runs, few equal rows.
template <int N>
Canvas noise() {
    Canvas c(83, 29);
    c.fill(colour(0));
    dztest::SplitMix64 rng{std::uint64_t(N)};
    for (int k = 0; k < N; ++k) c.put(k % 83, k / 83, colour(k));  // every colour somewhere
    for (int y = 1; y < 29; ++y)
        for (int x = 0; x < 83; ++x) c.put(x, y, colour(rng.below(N)));
    return c;
}

// Bands of equal rows, some of vertical stripes of 1 to 9 pixels.
Canvas bands() {
    Canvas c(301, 120);
    c.fill(0xFFFFFF);
    for (int y = 0; y < 120; ++y) {
        if (y / 10 % 3 == 0) continue;
        for (int x = 0; x < 301; ++x) {
            if (y / 10 % 3 == 1 ? x / (1 + y / 30) % 2 == 1 : x % 9 < 4) c.put(x, y, colour(y / 40 + 1));
        }
    }
    return c;
}

// Four colours painted, the second of them painted over again: the canvas
// keeps it in its palette, the rectangle has three.
Canvas colour_painted_over() {
    Canvas c(70, 30);
    c.fill(0xFFFFFF);
    for (int x = 0; x < 70; ++x) c.put(x, 5, colour(1));
    for (int x = 0; x < 70; ++x) c.put(x, 10, colour(2));
    for (int x = 0; x < 70; ++x) c.put(x, 15, colour(3));
    for (int x = 0; x < 70; ++x) c.put(x, 5, 0xFFFFFF);
    return c;
}

// 300 colours: word storage; row 20 and below hold three of them.
Canvas words() {
    Canvas c(100, 40);
    for (int k = 0; k < 300; ++k) c.put(k % 100, k / 100, colour(k));
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 100; ++x) c.put(x, y, colour(x / 40));
    return c;
}

// Rows that differ only in their last or their first pixel, and the canvas's
// first colour (black, as a new canvas is) only in the first eight pixels of
// one row.
Canvas edges() {
    Canvas c(61, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 61; ++x)
            if (y != 17 || x >= 8) c.put(x, y, 0xFFFFFF);
    for (int y = 5; y < 10; ++y) c.put(60, y, colour(1));
    for (int y = 12; y < 16; ++y) c.put(0, y, colour(2));
    return c;
}

Canvas single_pixel() {
    Canvas c(1, 1);
    c.fill(colour(7));
    return c;
}

const Case kCases[] = {
    {"chart", chart, {10, 10, 1000, 630}},
    {"chart_with_black_margins", chart, {-17, -3, 1012, 641}},
    {"two_colours_1_bit", noise<2>, {0, 0, 82, 28}},
    {"four_colours_2_bits", noise<4>, {0, 0, 82, 28}},
    {"sixteen_colours_4_bits", noise<16>, {0, 0, 82, 28}},
    {"all_256_colours_8_bits", noise<256>, {0, 0, 82, 28}},
    {"width_of_one_group", noise<4>, {3, 0, 10, 28}},
    {"width_of_a_group_and_one", noise<16>, {3, 0, 11, 28}},
    {"width_short_of_a_group", noise<2>, {3, 0, 9, 28}},
    {"width_off_the_left_and_right", noise<4>, {-3, 2, 85, 20}},
    {"rows_off_top_and_bottom", noise<16>, {0, -4, 82, 31}},
    {"wholly_off_the_surface", noise<4>, {90, 30, 99, 33}},
    {"equal_rows_and_stripes", bands, {0, 0, 300, 119}},
    {"equal_rows_from_the_left_edge", bands, {-5, 0, 290, 119}},
    {"a_colour_painted_over", colour_painted_over, {0, 0, 69, 29}},
    {"a_colour_outside_the_rectangle", colour_painted_over, {0, 0, 69, 12}},
    {"words_band_of_three_colours", words, {0, 20, 99, 39}},
    {"words_band_reaching_off", words, {-9, 21, 108, 39}},
    {"rows_unlike_at_an_edge_only", edges, {0, 0, 60, 19}},
    {"single_pixel", single_pixel, {0, 0, 0, 0}},
};

class PngBytes : public testing::TestWithParam<Case> {};

TEST_P(PngBytes, EqualLibspngsFile) {
    const Case& t = GetParam();
    const Canvas c = t.make();
    const Bytes want = reference_png(c, t.r);
    std::string reason;
    VectorSink fresh;
    ASSERT_TRUE(kit::detail::encode_png(fresh, c, t.r, reason)) << reason;
    ASSERT_EQ(fresh.bytes.size(), want.size());
    const auto diff = std::mismatch(fresh.bytes.begin(), fresh.bytes.end(), want.begin());
    EXPECT_EQ(diff.first - fresh.bytes.begin(), std::ptrdiff_t(want.size())) << "first byte unlike libspng's";
}

INSTANTIATE_TEST_SUITE_P(Canvases, PngBytes, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// One set of buffers for every image in turn, the largest first: each file
// is the one fresh buffers write.
TEST(PngBytesReused, BuffersServeImageAfterImage) {
    kit::detail::PngBuffers buffers;
    for (const Case& t : kCases) {
        const Canvas c = t.make();
        VectorSink fresh, reused;
        std::string reason;
        ASSERT_TRUE(kit::detail::encode_png(fresh, c, t.r, reason)) << t.name << ": " << reason;
        ASSERT_TRUE(kit::detail::encode_png(reused, c, t.r, reason, buffers)) << t.name << ": " << reason;
        EXPECT_EQ(reused.bytes, fresh.bytes) << t.name;
    }
}

}  // namespace
