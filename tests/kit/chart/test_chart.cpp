// The chart window: its start state, lines and the origin, text, the bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "bmp.h"
#include "chart.h"
#include "chart_window.h"
#include "font.h"
#include "font_freetype.h"
#include "failing_sink.h"
#include "kit_test_util.h"
#include "pixel_sets.h"
#include "runtime.h"
#include "window_registry.h"

using kit::detail::Canvas;
using kit::detail::ChartWindow;
using kit::detail::Point32;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

using kittest::bounds;
using kittest::Box;
using kittest::painted;

bool liberation_installed() {
    return kittest::exists("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");
}

}  // namespace

TEST(ChartWindow, NewWindowIsBlackWithWhitePenAtTheCentreAndNoFont) {
    kit::ChartOps& opened = kit::open_chart_window(12);
    std::shared_ptr<ChartWindow> w = kit::detail::chart_windows().back();
    EXPECT_EQ(&opened, static_cast<kit::ChartOps*>(w.get()));
    EXPECT_EQ(w->title(), "Unit 12");
    const Canvas& c = w->canvas();
    EXPECT_GE(c.width, 1280);  // no screen in the tests: the fixed off-screen size
    EXPECT_GE(c.height, 1024);
    EXPECT_TRUE(painted(c).empty());
    EXPECT_EQ(w->position(), (Point32{c.width / 2, c.height / 2}));
    EXPECT_EQ(w->origin(), (Point32{0, 0}));
    EXPECT_EQ(w->set_color(kRed), std::int32_t(kWhite));
    EXPECT_EQ(w->set_background(kWhite), 0);
    // No font: text draws nothing and does not move the pen.
    w->draw_text("abc");
    EXPECT_TRUE(painted(c).empty());
    EXPECT_EQ(w->position(), (Point32{c.width / 2, c.height / 2}));
    w->clear();
    EXPECT_TRUE(painted(c, kWhite).empty());

    // Closed, the window leaves the registry and is freed once nobody holds it.
    const std::size_t open = kit::detail::chart_windows().size();
    const std::weak_ptr<ChartWindow> held = w;
    w.reset();
    kit::close_chart_window(opened);
    EXPECT_EQ(kit::detail::chart_windows().size(), open - 1);
    EXPECT_TRUE(held.expired());
}

TEST(ChartWindow, LinePaintsBothEndsAndAPointToItselfIsOnePixel) {
    ChartWindow w(1, 200, 100);
    w.move_to(0, 0);
    w.line_to(0, 0);
    EXPECT_EQ(painted(w.canvas()), (std::set<std::pair<int, int>>{{0, 0}}));

    // A table of segments in every octant: both ends painted, as many pixels
    // as the longer side plus one, one pixel per step, and b to a paints
    // exactly what a to b paints.
    const std::vector<std::tuple<int, int, int, int>> segments = {
        {10, 10, 50, 10}, {10, 10, 10, 60}, {10, 10, 50, 30}, {50, 30, 10, 10}, {10, 60, 50, 13},
        {20, 20, 27, 80}, {90, 5, 3, 77},   {5, 5, 6, 6},     {100, 50, 101, 52}, {30, 30, 33, 31}};
    for (auto [x0, y0, x1, y1] : segments) {
        SCOPED_TRACE(testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");
        ChartWindow a(1, 200, 100);
        a.move_to(std::int16_t(x0), std::int16_t(y0));
        a.line_to(std::int16_t(x1), std::int16_t(y1));
        ChartWindow b(1, 200, 100);
        b.move_to(std::int16_t(x1), std::int16_t(y1));
        b.line_to(std::int16_t(x0), std::int16_t(y0));
        const auto pa = painted(a.canvas());
        EXPECT_EQ(pa, painted(b.canvas()));
        EXPECT_TRUE(pa.count({x0, y0}) && pa.count({x1, y1}));
        EXPECT_EQ(pa.size(), std::size_t(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1));
        EXPECT_EQ(a.position(), (Point32{x1, y1}));
    }
}

TEST(ChartWindow, OriginMovesWhereLinesLandButNotThePen) {
    ChartWindow w(1, 300, 200);
    w.move_to(5, 5);
    EXPECT_EQ(w.set_origin(100, 50).x, 0);
    // The pen stays at physical (5, 5); its logical position is now (-95, -45).
    const kit::Point16 p = w.move_to(10, 0);
    EXPECT_EQ(p.x, -95);
    EXPECT_EQ(p.y, -45);
    w.line_to(10, 0);  // a point: physical (110, 50)
    EXPECT_EQ(painted(w.canvas()), (std::set<std::pair<int, int>>{{110, 50}}));
    // Setting the origin is absolute, not added; (0, 0) restores physical pixels.
    w.set_origin(20, 20);
    w.set_origin(7, 9);
    const kit::Point16 prev = w.set_origin(0, 0);
    EXPECT_EQ(prev.x, 7);
    EXPECT_EQ(prev.y, 9);
    w.move_to(3, 4);
    w.line_to(3, 4);
    EXPECT_TRUE(painted(w.canvas()).count({3, 4}));
    EXPECT_EQ(w.position(), (Point32{3, 4}));
}

TEST(ChartWindow, DrawingOffTheSurfaceIsClipped) {
    ChartWindow w(1, 50, 40);
    w.move_to(-1000, 20);
    w.line_to(1000, 20);  // across the whole surface
    w.move_to(-32768, -32768);
    w.line_to(32767, -32768);  // wholly outside
    w.set_origin(32767, 32767);
    w.move_to(32767, 32767);  // far outside, physical 65534
    w.line_to(0, 0);
    const auto p = painted(w.canvas());
    EXPECT_EQ(p.size(), 50u);
    for (auto [x, y] : p) EXPECT_EQ(y, 20);
}

// The surface stores palette indices until a 257th colour appears, then
// words; whatever the storage, every pixel reads back as painted, in at(),
// in the sequence, in equality and in the bitmap, and a fill starts afresh.
TEST(Canvas, PixelsReadBackAcrossTheSwitchToWordsAndBack) {
    constexpr int kW = 20, kH = 16;  // 320 pixels: one colour each
    auto colour = [](int i) { return std::uint32_t(i) * 0x010305u & 0xFFFFFFu; };
    Canvas c(kW, kH);
    Canvas narrow(kW, kH);  // the same picture with 256 colours at most
    c.fill(kWhite);
    narrow.fill(kWhite);
    for (int i = 0; i < kW * kH; ++i) {
        c.put(i % kW, i / kW, colour(i));
        narrow.put(i % kW, i / kW, colour(i % 200));
        if (i == 254) {
            EXPECT_FALSE(c.px.wide()) << "255 painted colours and the fill's still fit";
        }
    }
    EXPECT_TRUE(c.px.wide());
    EXPECT_FALSE(narrow.px.wide());
    for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(c.at(i % kW, i / kW), colour(i)) << i;
    std::size_t k = 0;
    for (std::uint32_t p : c.px) ASSERT_EQ(p, colour(int(k++)));
    EXPECT_EQ(k, std::size_t(kW * kH));

    // Equality compares pixels, not storage.
    Canvas same(kW, kH);
    for (int i = 0; i < kW * kH; ++i) same.put(i % kW, i / kW, colour(i % 200));
    EXPECT_FALSE(same.px.wide());
    EXPECT_TRUE(same.px == narrow.px);
    EXPECT_FALSE(c.px == narrow.px);
    for (int i = 0; i < kW * kH; ++i) same.put(i % kW, i / kW, colour(i));
    EXPECT_TRUE(same.px == c.px);

    // The bitmap of the wide surface, row by row from the bottom: B, G, R.
    struct Memory final : kit::detail::ByteSink {
        std::vector<unsigned char> bytes;
        bool write(const void* d, std::size_t n) override {
            bytes.insert(bytes.end(), static_cast<const unsigned char*>(d), static_cast<const unsigned char*>(d) + n);
            return true;
        }
    } wide_bmp, narrow_bmp;
    ASSERT_TRUE(kit::detail::encode_bmp(wide_bmp, c, {0, 0, kW - 1, kH - 1}));
    ASSERT_TRUE(kit::detail::encode_bmp(narrow_bmp, narrow, {0, 0, kW - 1, kH - 1}));
    const std::size_t row = (kW * 3 + 3) / 4 * 4;
    ASSERT_EQ(wide_bmp.bytes.size(), 54 + row * kH);
    for (const auto* bmp : {&wide_bmp, &narrow_bmp}) {
        const Canvas& src = bmp == &wide_bmp ? c : narrow;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned char* p = bmp->bytes.data() + 54 + std::size_t(kH - 1 - y) * row + std::size_t(x) * 3;
                const std::uint32_t rgb = src.at(x, y);
                ASSERT_EQ(p[0], rgb >> 16 & 0xFF);
                ASSERT_EQ(p[1], rgb >> 8 & 0xFF);
                ASSERT_EQ(p[2], rgb & 0xFF);
            }
    }

    // A fill leaves one colour: back to indices, every pixel that colour.
    c.fill(kBlue);
    EXPECT_FALSE(c.px.wide());
    EXPECT_TRUE(painted(c, kBlue).empty());
    c.put(3, 4, kRed);
    EXPECT_EQ(c.at(3, 4), kRed);
    EXPECT_EQ(painted(c, kBlue).size(), 1u);
}

// ---------------------------------------------------------------- fonts

TEST(FontOptions, ParseTable) {
    using kit::detail::FontSpec;
    using kit::detail::parse_font_options;
    struct Case {
        const char* text;
        std::optional<FontSpec> want;
    };
    const std::vector<Case> cases = {
        {"t'Times New Roman'h36w12", FontSpec{"Times New Roman", 36, 12}},
        {"t'Times New Roman'h10w4", FontSpec{"Times New Roman", 10, 4}},
        {"T'Arial'H24W10", FontSpec{"Arial", 24, 10}},
        {"h16 w6 t'Times New Roman'", FontSpec{"Times New Roman", 16, 6}},
        {"t'Times New Roman'h20", FontSpec{"Times New Roman", 20, 0}},
        {"t'A'h10h12", FontSpec{"A", 12, 0}},  // a later option wins
        {"t'A'h1000w1000", FontSpec{"A", 1000, 1000}},
        {"", std::nullopt},
        {"h36w12", std::nullopt},               // no typeface
        {"t'Times New Roman'w12", std::nullopt},  // no height
        {"t'Times New Roman h36", std::nullopt},  // unclosed name
        {"t''h36", std::nullopt},                // empty name
        {"tTimes'h36", std::nullopt},
        {"t'A'h", std::nullopt},
        {"t'A'h0", std::nullopt},
        {"t'A'h1001", std::nullopt},
        {"t'A'h99999999999999999999", std::nullopt},
        {"t'A'h-3", std::nullopt},
        {"t'A'h12x", std::nullopt},  // an unknown option
        {"t'A'h12b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_font_options(c.text), c.want) << c.text;
}

class ChartText : public testing::Test {
protected:
    void SetUp() override {
        if (!liberation_installed()) GTEST_SKIP() << "fonts-liberation is not installed (scripts/install-deps)";
    }
};

// The pixels and the pen's end of text drawn at (10, 10) in the title's font,
// decoded in the locale named.
struct Drawn {
    std::set<std::pair<int, int>> pixels;
    Point32 end;
};
Drawn drawn_in(const char* locale, std::string_view text) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    EXPECT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    ChartWindow w(1, 600, 80);
    w.init_fonts();
    w.select_font("t'Times New Roman'h36w12");
    w.move_to(10, 10);
    w.draw_text(text);
    std::setlocale(LC_CTYPE, saved.c_str());
    return {painted(w.canvas()), w.position()};
}

TEST_F(ChartText, TheLocalesCharactersAreDrawnAsCharacters) {
    // UTF-8: two bytes, one character; the same glyph as the Latin-1 byte
    // that stands for itself where it starts no character.
    const Drawn e_acute = drawn_in("C.UTF-8", "\xC3\xA9");
    EXPECT_EQ(e_acute.pixels, drawn_in("C.UTF-8", "\xE9").pixels);
    EXPECT_EQ(e_acute.end, drawn_in("C.UTF-8", "\xE9").end);
    EXPECT_FALSE(e_acute.pixels.empty());

    // Japanese, which Times New Roman (Liberation Serif) lacks, comes from a
    // fallback face found through fontconfig: each character its own glyph,
    // not the missing-glyph box that a private-use character gets.
    if (!kittest::exists("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf") &&
        !kittest::exists("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"))
        GTEST_SKIP() << "no Japanese typeface (fonts-ipafont-mincho, scripts/install-deps)";
    const Drawn nichi = drawn_in("C.UTF-8", "日");
    const Drawn hon = drawn_in("C.UTF-8", "本");
    const Drawn missing = drawn_in("C.UTF-8", "\xEE\x80\x80");  // U+E000
    EXPECT_GT(nichi.pixels.size(), 40u);
    EXPECT_NE(nichi.pixels, hon.pixels);
    EXPECT_NE(nichi.pixels, missing.pixels);
    EXPECT_NE(hon.pixels, missing.pixels);
    EXPECT_GE(nichi.end.x - 10, 20) << "a full-width character at the title's size";
    EXPECT_EQ(drawn_in("C.UTF-8", "日本").end.x - 10, (nichi.end.x - 10) + (hon.end.x - 10));
}

TEST_F(ChartText, NulEndsTheTextAndNoFontDrawsNothing) {
    ChartWindow a(1, 300, 100);
    a.init_fonts();
    a.select_font("t'Times New Roman'h24w10");
    a.move_to(10, 10);
    a.draw_text(std::string_view("ab\0cd", 5));
    ChartWindow b(1, 300, 100);
    b.init_fonts();
    b.select_font("t'Times New Roman'h24w10");
    b.move_to(10, 10);
    b.draw_text("ab");
    EXPECT_EQ(a.position(), b.position());
    EXPECT_EQ(painted(a.canvas()), painted(b.canvas()));
}

TEST_F(ChartText, KnownFileIsWhatFontconfigPicks) {
    // The known-file shortcut must give the face fontconfig resolves
    // "Times New Roman" to, or the bitmap would depend on the path taken.
    const auto known = kit::detail::known_face("Times New Roman");
    const auto fc = kit::detail::fontconfig_face("Times New Roman");
    ASSERT_TRUE(known.has_value());
    ASSERT_TRUE(fc.has_value());
    EXPECT_EQ(*known, *fc);
    EXPECT_NE(fc->path.find("LiberationSerif-Regular"), std::string::npos) << fc->path;
    // fontconfig's fallback to some other family is not a match.
    EXPECT_FALSE(kit::detail::fontconfig_face("No Such Typeface Anywhere").has_value());
    EXPECT_TRUE(kit::detail::fontconfig_face("DejaVu Sans").has_value());
}

// ---------------------------------------------------------------- the bitmap

namespace {

// A picture with every pixel telling where it is, so a shifted, flipped or
// mis-padded bitmap cannot pass.
void draw_gradient(ChartWindow& w) {
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1100; x += 1) {
            w.set_color(std::int32_t((x * 7 + y) & 0xFF) | std::int32_t((y * 3) & 0xFF) << 8 |
                        std::int32_t((x ^ y) & 0xFF) << 16);
            w.move_to(std::int16_t(x), std::int16_t(y));
            w.line_to(std::int16_t(x), std::int16_t(y));
        }
}

class Bitmap : public testing::Test {
protected:
    void SetUp() override {
        dir_ = kittest::temp_dir("bmp");
        ASSERT_FALSE(dir_.empty());
        ::setenv("DEZADARI_DRIVE_D", dir_.c_str(), 1);
    }
    std::string dir_;
};

}  // namespace

TEST_F(Bitmap, ChartRectangleIsExactAndReadsBackEqualToTheSurface) {
    ChartWindow w(12, 1280, 1024, kit::detail::save_bitmap_file);
    draw_gradient(w);
    w.set_origin(0, 0);
    ASSERT_EQ(w.save_image("d:\\chart.bmp   ", 10, 10, 1000, 630), 0);  // trailing blanks dropped
    const std::string path = dir_ + "/chart.bmp";
    const auto b = kittest::read_file(path);
    ASSERT_EQ(b.size(), 54u + 2976u * 621u);  // rows of 991 * 3 bytes padded to 2976

    // The headers, field by field.
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(kittest::le32(b, 2), b.size());
    EXPECT_EQ(kittest::le32(b, 6), 0u);
    EXPECT_EQ(kittest::le32(b, 10), 54u);
    EXPECT_EQ(kittest::le32(b, 14), 40u);
    EXPECT_EQ(kittest::le32(b, 18), 991u);
    EXPECT_EQ(kittest::le32(b, 22), 621u);  // positive: bottom row first
    EXPECT_EQ(kittest::le16(b, 26), 1u);
    EXPECT_EQ(kittest::le16(b, 28), 24u);
    EXPECT_EQ(kittest::le32(b, 30), 0u);
    EXPECT_EQ(kittest::le32(b, 34), 2976u * 621u);
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(kittest::le32(b, at), 0u) << at;
    for (int row = 0; row < 621; ++row)
        for (std::size_t pad = 54 + std::size_t(row) * 2976 + 2973; pad < 54 + std::size_t(row + 1) * 2976; ++pad)
            ASSERT_EQ(b[pad], 0) << "padding of row " << row;

    // An independent reader: ImageMagick's identify and convert (BMP3: the
    // format with the 40-byte information header).
    const std::string identify = kittest::tool("identify");
    const std::string convert = kittest::tool("convert");
    if (identify.empty() || convert.empty()) GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps)";
    EXPECT_EQ(kittest::run(identify + " -format '%m %w %h' '" + path + "'"), "BMP3 991 621");
    const std::string rgb = kittest::run(convert + " '" + path + "' -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), 991u * 621u * 3u);
    std::size_t k = 0;
    for (int y = 10; y <= 630; ++y)
        for (int x = 10; x <= 1000; ++x, k += 3) {
            const std::uint32_t p = w.canvas().at(x, y);
            ASSERT_EQ(std::uint8_t(rgb[k]), p & 0xFF) << x << "," << y;
            ASSERT_EQ(std::uint8_t(rgb[k + 1]), (p >> 8) & 0xFF) << x << "," << y;
            ASSERT_EQ(std::uint8_t(rgb[k + 2]), (p >> 16) & 0xFF) << x << "," << y;
        }
}

TEST_F(Bitmap, RectangleIsLogicalAndOutsideTheSurfaceIsBlack) {
    ChartWindow w(1, 100, 80, kit::detail::save_bitmap_file);
    w.set_color(std::int32_t(kRed));
    w.move_to(40, 30);
    w.line_to(40, 30);
    w.set_origin(30, 20);  // logical (10, 10) is the red pixel
    ASSERT_EQ(w.save_image("d:\\small.bmp", 12, 12, 8, 10), 0);  // corners either way round
    const auto b = kittest::read_file(dir_ + "/small.bmp");
    ASSERT_EQ(kittest::le32(b, 18), 5u);
    ASSERT_EQ(kittest::le32(b, 22), 3u);
    // Rows bottom first: logical y 12, 11, 10; the red pixel is logical (10, 10):
    // top row (the last in the file), third column.
    const std::size_t top = 54 + 2 * 16;
    EXPECT_EQ(b[top + 2 * 3 + 2], 0xFF);  // red
    EXPECT_EQ(b[top + 2 * 3 + 0], 0x00);
    // Beyond the surface: black.
    ChartWindow v(1, 10, 10, kit::detail::save_bitmap_file);
    v.set_background(std::int32_t(kWhite));
    v.clear();
    ASSERT_EQ(v.save_image("d:\\edge.bmp", 8, 0, 11, 0), 0);
    const auto e = kittest::read_file(dir_ + "/edge.bmp");
    ASSERT_EQ(e.size(), 54u + 12u);
    EXPECT_EQ(std::vector<unsigned char>(e.begin() + 54, e.end()),
              (std::vector<unsigned char>{255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Bitmap, AnUnwritableTargetGivesMinusOneAndLeavesTheOldFile) {
    ChartWindow w(1, 100, 80, kit::detail::save_bitmap_file);
    // A folder standing where the bitmap should go.
    ASSERT_EQ(::mkdir((dir_ + "/taken.bmp").c_str(), 0777), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.save_image("d:\\taken.bmp", 0, 0, 9, 9), -1);
    // A folder that does not exist.
    EXPECT_EQ(w.save_image("d:\\no\\such\\folder\\x.bmp", 0, 0, 9, 9), -1);
    // A name leading out of its folder is refused before anything is opened.
    EXPECT_EQ(w.save_image("d:\\..\\x.bmp", 0, 0, 9, 9), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write the bitmap file d:\\taken.bmp (" + dir_ + "/taken.bmp): "), std::string::npos)
        << err;
    EXPECT_NE(err.find("cannot write the bitmap file d:\\no\\such\\folder\\x.bmp"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_NE(err.find("d:\\..\\x.bmp: the name leads out of its folder"), std::string::npos) << err;
    EXPECT_EQ(kittest::list_dir(dir_), std::vector<std::string>{"taken.bmp"});  // no temporary left

    // An existing file that cannot be replaced (read-only folder) stays as it was.
    if (::geteuid() != 0) {
        const std::string ro = dir_ + "/ro";
        ::mkdir(ro.c_str(), 0777);
        ASSERT_EQ(w.save_image("d:\\ro\\old.bmp", 0, 0, 3, 3), 0);
        const auto before = kittest::read_file(ro + "/old.bmp");
        ::chmod(ro.c_str(), 0555);
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.save_image("d:\\ro\\old.bmp", 0, 0, 9, 9), -1);
        testing::internal::GetCapturedStderr();
        ::chmod(ro.c_str(), 0777);
        EXPECT_EQ(kittest::read_file(ro + "/old.bmp"), before);
    }
}

TEST_F(Bitmap, AWriteFailingMidwayLeavesTheOldFileWholeAndNoTemporary) {
    const std::string path = dir_ + "/chart.bmp";
    Canvas old_picture(300, 200);
    old_picture.fill(kBlue);
    std::string reason;
    ASSERT_TRUE(kit::detail::write_file_atomically(
        path, [&](kit::detail::ByteSink& s) { return kit::detail::encode_bmp(s, old_picture, {0, 0, 299, 199}); },
        reason));
    const auto before = kittest::read_file(path);
    ASSERT_EQ(before.size(), kit::detail::bmp_file_size(300, 200));

    Canvas new_picture(300, 200);
    new_picture.fill(kRed);
    for (std::size_t budget : {std::size_t(0), std::size_t(10), std::size_t(54), std::size_t(70000)}) {
        SCOPED_TRACE(budget);
        reason.clear();
        EXPECT_FALSE(kit::detail::write_file_atomically(
            path,
            [&](kit::detail::ByteSink& s) {
                kittest::FailingSink f(s, budget);
                return kit::detail::encode_bmp(f, new_picture, {0, 0, 299, 199});
            },
            reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(kittest::read_file(path), before);
        EXPECT_EQ(kittest::list_dir(dir_), std::vector<std::string>{"chart.bmp"});
    }
    // And the same writer, not failing, replaces the file whole.
    ASSERT_TRUE(kit::detail::write_file_atomically(
        path, [&](kit::detail::ByteSink& s) { return kit::detail::encode_bmp(s, new_picture, {0, 0, 299, 199}); },
        reason));
    const auto after = kittest::read_file(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[54 + 2], 0xFF);  // red
    EXPECT_EQ(kittest::list_dir(dir_), std::vector<std::string>{"chart.bmp"});
}
