// test_e2e_windows_png.cpp - the Windows program's PNG charts
// (made by make windows or make test-windows), run under Wine in the
// Windows tests' prefix (windows_program.h): each PNG, decoded here
// by libspng, holds every pixel of the BMP the same run wrote, as a
// four-colour image of 2 bits per pixel; and the overview page shows PNG
// charts, as on Linux. Its SVG is the Linux program's, byte for byte, where
// both draw with the same face file. Skipped, with a message, where the
// Windows program or Wine is not there.
#include <gtest/gtest.h>

#include <spng.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bmp_read.h"
#include "program_run.h"
#include "windows_program.h"

namespace {

namespace fs = std::filesystem;


struct Image {
    int width = 0, height = 0;
    std::string rgb;  // R, G, B bytes, the top row first
};

// A PNG decoded by libspng; false with why when it is not one.
bool decode_png(const std::string& file, Image& img, std::string& why) {
    struct CtxFree {
        void operator()(spng_ctx* c) const { spng_ctx_free(c); }
    };
    std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
    spng_ihdr ihdr{};
    std::size_t size = 0;
    int e = file.empty() ? SPNG_EOF : spng_set_png_buffer(ctx.get(), file.data(), file.size());
    if (e == 0) e = spng_get_ihdr(ctx.get(), &ihdr);
    if (e == 0) e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size);
    if (e == 0) {
        img.width = int(ihdr.width);
        img.height = int(ihdr.height);
        img.rgb.assign(size, '\0');
        e = spng_decode_image(ctx.get(), img.rgb.data(), size, SPNG_FMT_RGB8, 0);
    }
    if (e != 0) why = spng_strerror(e);
    return e == 0;
}

// The pixels of a 24-bit BMP with its bottom row first, as the program writes it.
bool read_bmp(const std::string& file, Image& img) {
    dztest::Bitmap bm;
    if (!dztest::read_bmp(file, bm)) return false;
    img.width = bm.width;
    img.height = bm.height;
    img.rgb = bm.rgb();
    return true;
}

// Runs the Windows program with args under Wine, in the folder dir, in a
// turn of the prefix of its own.
dztest::RunResult run_windows(const std::vector<std::string>& args, const fs::path& dir) {
    return dztest::windows::run_program(args, dir);
}

class WindowsPng : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = dztest::windows::why_skip(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_F(WindowsPng, ChartsHoldThePixelsOfTheSameRunsBitmaps) {
    dztest::Drive d("dz-win-png");
    const std::vector<std::string> stems = {"sample500", "abc"};
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt", d.map() / "sample500.txt");
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt", d.map() / "abc.txt");
    const fs::path out = d.root / "charts";
    const dztest::RunResult r = run_windows(
        {"-o", out.string(), "--format", "bmp,png", (d.map() / "sample500.txt").string(), (d.map() / "abc.txt").string()},
        d.root);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        const std::string png = dztest::slurp(out / (stem + "eig.png"));
        Image bmp, decoded;
        ASSERT_TRUE(read_bmp(dztest::slurp(out / (stem + "eig.bmp")), bmp)) << "the bitmap";
        std::string why;
        ASSERT_TRUE(decode_png(png, decoded, why)) << why;
        // The chart's four colours: indexed, 2 bits per pixel.
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(int(std::uint8_t(png[24])), 2) << "bit depth";
        EXPECT_EQ(int(std::uint8_t(png[25])), 3) << "colour type";
        EXPECT_EQ(decoded.width, bmp.width);
        EXPECT_EQ(decoded.height, bmp.height);
        ASSERT_EQ(decoded.rgb.size(), bmp.rgb.size());
        std::size_t first = 0;
        while (first < bmp.rgb.size() && decoded.rgb[first] == bmp.rgb[first]) ++first;
        EXPECT_EQ(first, bmp.rgb.size()) << "first differing pixel: " << first / 3;
        // A chart of 1.8 MB as BMP is a few tens of kilobytes as PNG.
        EXPECT_LT(png.size(), std::size_t(100000));
    }
}

TEST_F(WindowsPng, OverviewPageShowsPngCharts) {
    dztest::Drive d("dz-win-png-page");
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt", d.map() / "sample500.txt");
    // Names relative to the working folder, as a user at a prompt types them.
    const fs::path out = d.root / "charts";
    const dztest::RunResult r =
        run_windows({"-o", "charts", "--html", "index.html", "data/map/sample500.txt"}, d.root);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out / "sample500eig.png"));
    EXPECT_FALSE(fs::exists(out / "sample500eig.svg"));
    EXPECT_NE(dztest::slurp(d.root / "index.html").find("charts/sample500eig.png"), std::string::npos);
}

// The SVG's texts are sized from the face's metrics, which GDI gives here
// and FreeType on Linux: from the same face file they are the same numbers,
// so the documents are the same bytes but for each text's horizontal scale,
// which fits the face's advances to the width the bitmap's glyphs took (GDI's
// and FreeType's rasterisers round them apart). Linux draws Times New Roman
// with Liberation Serif where Microsoft's face is not installed, as Wine does.
TEST_F(WindowsPng, SvgEqualsTheLinuxProgramsFromTheSameFace) {
    if (fs::exists("/usr/share/fonts/truetype/msttcorefonts/Times_New_Roman.ttf"))
        GTEST_SKIP() << "Linux draws with Microsoft's Times New Roman, which Wine does not have";
    if (!fs::exists("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"))
        GTEST_SKIP() << "fonts-liberation is not installed (scripts/install-deps)";
    dztest::Drive d("dz-win-svg");
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt", d.map() / "sample500.txt");
    const dztest::RunResult w = run_windows({"-o", "win", "--format", "svg", "data/map/sample500.txt"}, d.root);
    ASSERT_EQ(w.status, 0) << w.err;
    dztest::RunOptions o;
    o.cwd = d.root;
    const dztest::RunResult l =
        dztest::run({DZ_PROGRAM, "-o", "linux", "--format", "svg", "data/map/sample500.txt"}, "", d.root, o);
    ASSERT_EQ(l.status, 0) << l.err;
    const std::string linux_svg = dztest::slurp(d.root / "linux" / "sample500eig.svg");
    ASSERT_NE(linux_svg.find("<text"), std::string::npos);
    const std::string windows_svg = dztest::slurp(d.root / "win" / "sample500eig.svg");
    const std::regex scale(R"(scale\([0-9.]+ 1\))");
    EXPECT_GT(std::distance(std::sregex_iterator(windows_svg.begin(), windows_svg.end(), scale), std::sregex_iterator()),
              30);
    EXPECT_TRUE(std::regex_replace(windows_svg, scale, "scale") == std::regex_replace(linux_svg, scale, "scale"));
}

}  // namespace
