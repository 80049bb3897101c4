// test_e2e_golden.cpp - the chart's golden images: the bitmap the built
// program writes through its dialogue, compared pixel for pixel with an image
// recorded earlier, so that any change to the drawing is seen.
//
// The goldens are PNG files under golden/, written by golden/record (run by
// hand only, from the program's BMP through ImageMagick). Here they are
// decoded by libspng and the program's BMP by a reader of this file, so
// neither side goes through the program's own PNG encoder. On a mismatch the
// test writes <stem>eig_actual.png (what the program drew) and
// <stem>eig_diff.png (the golden faded, every differing pixel in magenta)
// into the build folder, and names the differing pixels' count, box and first
// few places; a later passing run removes them again.
#include <gtest/gtest.h>

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_read.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path GOLDEN = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "golden";

// An image as R, G, B bytes, top row first.
struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> px;
};

// A 24-bit uncompressed BMP, bottom row first; false for anything else.
bool read_bmp(const fs::path& p, Rgb& img) {
    dztest::Bitmap bm;
    if (!dztest::read_bmp(dztest::slurp(p), bm)) return false;
    const std::string rgb = bm.rgb();
    img = {bm.width, bm.height, std::vector<std::uint8_t>(rgb.begin(), rgb.end())};
    return true;
}

struct CtxFree {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

bool read_png(const fs::path& p, Rgb& img, std::string& why) {
    const std::string b = dztest::slurp(p);
    std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
    spng_ihdr ihdr{};
    std::size_t size = 0;
    int e = b.empty() ? SPNG_EOF : spng_set_png_buffer(ctx.get(), b.data(), b.size());
    if (e == 0) e = spng_get_ihdr(ctx.get(), &ihdr);
    if (e == 0) e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size);
    if (e == 0) {
        img.width = int(ihdr.width);
        img.height = int(ihdr.height);
        img.px.resize(size);
        e = spng_decode_image(ctx.get(), img.px.data(), size, SPNG_FMT_RGB8, 0);
    }
    if (e != 0) why = spng_strerror(e);
    return e == 0;
}

bool write_png(const fs::path& p, const Rgb& img) {
    std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = std::uint32_t(img.width);
    ihdr.height = std::uint32_t(img.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int e = spng_set_ihdr(ctx.get(), &ihdr);
    if (e == 0) e = spng_encode_image(ctx.get(), img.px.data(), img.px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t n = 0;
    void* buf = e == 0 ? spng_get_png_buffer(ctx.get(), &n, &e) : nullptr;
    if (buf == nullptr) return false;
    FILE* f = std::fopen(p.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(buf, 1, n, f) == n;
    if (f != nullptr) std::fclose(f);
    std::free(buf);
    return ok;
}

// Compares actual with golden; on a difference writes NAME_actual.png and
// NAME_diff.png into folder `out` and returns what differs ("" when nothing).
std::string compare_with_golden(const Rgb& actual, const Rgb& golden, const std::string& name, const fs::path& out) {
    const fs::path actual_png = out / (name + "_actual.png"), diff_png = out / (name + "_diff.png");
    std::error_code ec;
    fs::remove(actual_png, ec);
    fs::remove(diff_png, ec);

    const int w = std::max(actual.width, golden.width), h = std::max(actual.height, golden.height);
    Rgb diff{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 3)};
    std::size_t differing = 0;
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    std::ostringstream first;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto at = [&](const Rgb& i) { return (std::size_t(y) * std::size_t(i.width) + std::size_t(x)) * 3; };
            const bool in_a = x < actual.width && y < actual.height, in_g = x < golden.width && y < golden.height;
            const bool same = in_a && in_g && std::equal(actual.px.begin() + std::ptrdiff_t(at(actual)),
                                                         actual.px.begin() + std::ptrdiff_t(at(actual) + 3),
                                                         golden.px.begin() + std::ptrdiff_t(at(golden)));
            std::uint8_t* d = diff.px.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
            if (same) {  // the golden, faded three quarters toward white
                for (int c = 0; c < 3; ++c) d[c] = std::uint8_t(255 - (255 - golden.px[at(golden) + std::size_t(c)]) / 4);
                continue;
            }
            d[0] = 255, d[1] = 0, d[2] = 255;
            if (differing < 5) {
                first << " (" << x << ", " << y << ")";
                if (in_a && in_g)
                    first << " golden " << int(golden.px[at(golden)]) << "," << int(golden.px[at(golden) + 1]) << ","
                          << int(golden.px[at(golden) + 2]) << " actual " << int(actual.px[at(actual)]) << ","
                          << int(actual.px[at(actual) + 1]) << "," << int(actual.px[at(actual) + 2]) << ";";
            }
            ++differing;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    if (differing == 0 && actual.width == golden.width && actual.height == golden.height) return "";
    write_png(actual_png, actual);
    write_png(diff_png, diff);
    std::ostringstream s;
    s << name << ": " << actual.width << "x" << actual.height << " drawn, " << golden.width << "x" << golden.height
      << " recorded; " << differing << " pixels differ, in (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
      << "); first:" << first.str() << "\n  see " << actual_png << "\n  and " << diff_png;
    return s.str();
}

struct Case {
    const char* stem;  // typed
    const char* data;  // the data file, from the repository's top
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.stem; }

}  // namespace

class GoldenChart : public testing::TestWithParam<Case> {};

TEST_P(GoldenChart, BitmapEqualsTheRecordedImage) {
    const Case& c = GetParam();
    const std::string stem = c.stem, name = stem + "eig";
    Rgb golden;
    std::string why;
    ASSERT_TRUE(read_png(GOLDEN / (name + ".png"), golden, why)) << GOLDEN / (name + ".png") << ": " << why;

    dztest::Drive d("dz-e2e-golden");
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / c.data, d.map() / (stem + ".txt"));
    const dztest::RunResult r = dztest::run_program(d, stem + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    Rgb actual;
    ASSERT_TRUE(read_bmp(d.map() / (name + ".bmp"), actual)) << "the bitmap " << name << ".bmp";
    const std::string verdict = compare_with_golden(actual, golden, name, DZ_BINARY_DIR);
    EXPECT_TRUE(verdict.empty()) << verdict << "\nIf the new drawing is right, re-record: tests/e2e/golden/record BUILD";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenChart,
                         testing::Values(Case{"sample500", "samples/sample500.txt"},
                                         Case{"abc", "tests/e2e/fixtures/abc.txt"}),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.stem); });

// The comparison itself: one changed pixel and a changed size are found, and
// the two images it writes show them.
TEST(GoldenCompare, DifferencesAreReportedAndWritten) {
    Rgb golden;
    std::string why;
    ASSERT_TRUE(read_png(GOLDEN / "abceig.png", golden, why)) << why;
    const fs::path out = fs::path(DZ_BINARY_DIR) / "Testing";
    fs::create_directories(out);

    EXPECT_EQ(compare_with_golden(golden, golden, "golden_selftest", out), "");
    EXPECT_FALSE(fs::exists(out / "golden_selftest_diff.png"));

    Rgb changed = golden;
    const std::size_t at = (std::size_t(300) * std::size_t(golden.width) + 400) * 3;
    changed.px[at + 1] ^= 0x80;
    const std::string verdict = compare_with_golden(changed, golden, "golden_selftest", out);
    EXPECT_NE(verdict.find("1 pixels differ, in (400, 300) to (400, 300)"), std::string::npos) << verdict;
    Rgb actual_back, diff_back;
    ASSERT_TRUE(read_png(out / "golden_selftest_actual.png", actual_back, why)) << why;
    EXPECT_EQ(actual_back.px, changed.px);
    ASSERT_TRUE(read_png(out / "golden_selftest_diff.png", diff_back, why)) << why;
    ASSERT_EQ(diff_back.px.size(), golden.px.size());
    EXPECT_EQ(std::vector<std::uint8_t>(diff_back.px.begin() + std::ptrdiff_t(at), diff_back.px.begin() + std::ptrdiff_t(at + 3)),
              (std::vector<std::uint8_t>{255, 0, 255}));
    std::size_t magenta = 0;
    for (std::size_t k = 0; k < diff_back.px.size(); k += 3)
        magenta += diff_back.px[k] == 255 && diff_back.px[k + 1] == 0 && diff_back.px[k + 2] == 255;
    EXPECT_EQ(magenta, 1u);

    Rgb cropped = golden;
    cropped.height -= 1;
    cropped.px.resize(std::size_t(cropped.width) * std::size_t(cropped.height) * 3);
    EXPECT_NE(compare_with_golden(cropped, golden, "golden_selftest", out).find("991x620 drawn, 991x621 recorded"),
              std::string::npos);

    for (const char* f : {"golden_selftest_actual.png", "golden_selftest_diff.png"}) fs::remove(out / f);
}
