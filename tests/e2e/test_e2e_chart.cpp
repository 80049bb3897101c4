// test_e2e_chart.cpp - the built program, run headless through its real
// dialogue on fixture files: the whole transcript line by line, and the
// bitmap read back pixel by pixel.
//
// The transcripts under fixtures/ were recorded from a run and checked by
// hand (the structure checks below hold them to what the map summaries must
// say); they are re-recorded only by hand, never by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bmp_read.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

using dztest::run_program;
using dztest::RunResult;
using dztest::slurp;

const fs::path FIXTURES = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures";

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A temporary drive folder standing for d: (DEZADARI_DRIVE_D), with data/map/.
struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-chart") {}
};

// A 24-bit BMP read back: pixels as 0x00BBGGRR, the program's colour format,
// addressed in chart-window pixels (the file holds (10, 10) to (1000, 630)).
struct Bitmap : dztest::Bitmap {
    std::uint32_t chart(int x, int y) const {
        const int bx = x - 10, by = y - 10;
        if (bx < 0 || by < 0 || bx >= width || by >= height) return 0xFFFFFFFFu;
        return px[std::size_t(by) * std::size_t(width) + std::size_t(bx)];
    }
};

// The bitmap at p, whose header gives the file's size.
bool read_bmp(const fs::path& p, Bitmap& bm) {
    const std::string b = slurp(p);
    return dztest::read_bmp(b, bm) && dztest::le32(b, 2) == b.size();
}

constexpr std::uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000, RED = 0x0000FF, BLUE = 0xFF0000;

// The polar projection, written out again from its definition (angle in
// thousandths of a turn from straight left, clockwise; 100 units = 25 px).
std::pair<int, int> polar(int A, int R) {
    const float theta = float(double(A) / 1000.0 * 360.0 - 180.0);
    const float r = float((double(R) + 100.0) / 4.0);
    const double t = std::fmod(double(theta), 360.0);
    double c, s;
    if (t == 0.0) c = 1, s = 0;
    else if (t == 90.0) c = 0, s = 1;
    else if (t == 180.0) c = -1, s = 0;
    else if (t == 270.0) c = 0, s = -1;
    else c = std::cos(t * M_PI / 180.0), s = std::sin(t * M_PI / 180.0);
    return {int(std::trunc(double(r) * c)), int(std::trunc(double(r) * s))};
}

struct Box {
    int x0, y0, x1, y1;  // inclusive
    bool has(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

int count_in(const Bitmap& bm, const Box& b, std::uint32_t colour) {
    int n = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) n += bm.chart(x, y) == colour;
    return n;
}

const int CENTRES[3][2] = {{200, 250}, {500, 450}, {800, 250}};

// The boxes where text may stand: a cell of the font's height from its
// top-left corner, with room for the typeface's widths and overhangs.
Box text_box(int x, int y, int chars, int w, int h) {
    return {x - 2, y - 2, x + chars * w * 2 + 2, y + h + 2};
}

void check_chart(const Bitmap& bm, int title_chars) {
    ASSERT_EQ(bm.width, 991);
    ASSERT_EQ(bm.height, 621);

    // Only the four colours of the chart.
    std::set<std::uint32_t> colours(bm.px.begin(), bm.px.end());
    for (std::uint32_t c : colours)
        EXPECT_TRUE(c == WHITE || c == BLACK || c == RED || c == BLUE) << std::hex << "colour 0x" << c;

    const Box title = text_box(450, 30, title_chars, 12, 36);
    const Box labels[3] = {text_box(130, 20, 9, 10, 24), text_box(450, 220, 9, 10, 24),
                           text_box(780, 20, 9, 10, 24)};
    EXPECT_GT(count_in(bm, {450, 30, 450 + title_chars * 12, 66}, BLACK), 20) << "the title";
    for (const Box& l : labels) EXPECT_GT(count_in(bm, l, RED), 40) << "label at " << l.x0 + 2;

    std::vector<Box> letters, values;
    for (const auto& c : CENTRES) {
        for (int k = 1; k <= 10; ++k) {
            const auto [x, y] = polar(100 * (k - 1), 550);
            letters.push_back(text_box(c[0] + x, c[1] + y, 1, 6, 16));
            EXPECT_GT(count_in(bm, letters.back(), BLACK), 5) << "letter " << char('a' + k - 1) << " of the map at " << c[0];
        }
        for (int IX = 1; IX <= 10; ++IX) {
            for (int IY = 1; IY <= 6; ++IY) {
                const auto [x, y] = polar(100 * IX - 100, 100 * IY - 100);
                values.push_back(text_box(c[0] + x, c[1] + y, 3, 4, 10));
                EXPECT_GT(count_in(bm, values.back(), BLUE), 2) << "node value (" << IX << ", " << IY << ") of the map at " << c[0];
            }
        }
        // The circles: the vertices of the outer polygon halfway between the
        // angular positions are black; the inner polygon's may lie under a value.
        for (int A = 30; A < 1000; A += 100) {
            for (int dA : {0, 10, 20, 30, 40}) {
                const auto [x, y] = polar(A + dA, 500);
                EXPECT_EQ(bm.chart(c[0] + x, c[1] + y), BLACK) << "outer circle at A = " << A + dA;
            }
        }
        for (int A = 0; A <= 1000; A += 20) {
            const auto [x, y] = polar(A, 0);
            const std::uint32_t p = bm.chart(c[0] + x, c[1] + y);
            EXPECT_TRUE(p == BLACK || p == BLUE) << "inner circle at A = " << A;
        }
    }

    // Everything else stands where it belongs: red only in the labels, blue
    // only at the nodes, black only in the title, the letters and the annuli.
    for (int y = 10; y <= 630; ++y) {
        for (int x = 10; x <= 1000; ++x) {
            const std::uint32_t p = bm.chart(x, y);
            if (p == WHITE) continue;
            const auto in_any = [&](const auto& boxes) {
                return std::any_of(std::begin(boxes), std::end(boxes), [&](const Box& b) { return b.has(x, y); });
            };
            if (p == RED) {
                EXPECT_TRUE(in_any(labels)) << "red at (" << x << ", " << y << ")";
            } else if (p == BLUE) {
                EXPECT_TRUE(in_any(values)) << "blue at (" << x << ", " << y << ")";
            } else if (p == BLACK) {
                bool in_annulus = false;
                for (const auto& c : CENTRES)
                    in_annulus |= std::hypot(x - c[0], y - c[1]) <= 151.0;
                EXPECT_TRUE(in_annulus || title.has(x, y) || in_any(letters)) << "black at (" << x << ", " << y << ")";
            }
            if (::testing::Test::HasFailure()) return;  // one stray pixel is enough to report
        }
    }
}

void expect_transcript(const std::string& got, const fs::path& golden) {
    ASSERT_TRUE(fs::exists(golden)) << golden;
    const std::vector<std::string> want = lines_of(slurp(golden)), have = lines_of(got);
    int reported = 0;
    for (std::size_t i = 0; i < std::max(want.size(), have.size()) && reported < 5; ++i) {
        const std::string w = i < want.size() ? want[i] : "<no line>";
        const std::string h = i < have.size() ? have[i] : "<no line>";
        if (h != w) {
            ADD_FAILURE() << "line " << i + 1 << " of the transcript\n   got: " << h << "\n  want: " << w;
            ++reported;
        }
    }
    EXPECT_EQ(have.size(), want.size()) << "lines in the transcript";
}

// The three map blocks of a transcript hold together: caption, 11 table lines
// with the last equal to the first, the separators, and a summary whose max
// and min are those of the table's first 10 lines.
void check_map_blocks(const std::vector<std::string>& lines) {
    const auto eig = std::find(lines.begin(), lines.end(), " calculating eigen_vector");
    ASSERT_NE(eig, lines.end());
    std::size_t i = std::size_t(eig - lines.begin()) + 1;
    const char* captions[3] = {" first eigen", " second eigen", " third eigen"};
    const std::string stars = " " + std::string(42, '*');
    for (const char* caption : captions) {
        ASSERT_LT(i + 14, lines.size());
        EXPECT_EQ(lines[i], caption);
        int vmax = -100000, vmin = 100000;
        for (std::size_t t = 1; t <= 11; ++t) {
            const std::string& row = lines[i + t];
            ASSERT_EQ(row.size(), 61u) << row;
            for (int f = 0; f < 6; ++f) {
                const int v = std::stoi(row.substr(1 + std::size_t(f) * 10, 10));
                EXPECT_GE(v, -100);
                EXPECT_LE(v, 100);
                if (t <= 10) vmax = std::max(vmax, v), vmin = std::min(vmin, v);
            }
        }
        EXPECT_EQ(lines[i + 11], lines[i + 1]);
        EXPECT_EQ(lines[i + 12], stars);
        char summary[64];
        std::snprintf(summary, sizeof summary, " int.:  10.      max:%4d.      min:%4d.", vmax, vmin);
        EXPECT_EQ(lines[i + 13], summary);
        EXPECT_EQ(lines[i + 14], stars);
        i += 15;
    }
    EXPECT_EQ(i, lines.size()) << "nothing after the third map";
}

struct Case {
    const char* stem;       // typed
    const char* data;       // fixture data file
    const char* golden;     // expected standard output
    int title_chars;        // non-blank characters of the title
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.stem; }

std::string case_name(const ::testing::TestParamInfo<Case>& p) { return p.param.stem; }

}  // namespace

class WholeRun : public ::testing::TestWithParam<Case> {};

TEST_P(WholeRun, TranscriptAndBitmap) {
    const Case& c = GetParam();
    Drive d;
    const fs::path data = fs::path(DZ_SOURCE_DIR) / c.data;
    const std::string stem = c.stem;
    fs::copy_file(data, d.map() / (stem + ".txt"));

    const RunResult r = run_program(d, stem + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_transcript(r.out, FIXTURES / c.golden);
    check_map_blocks(lines_of(r.out));

    Bitmap bm;
    ASSERT_TRUE(read_bmp(d.map() / (stem + "eig.bmp"), bm)) << "the bitmap " << stem << "eig.bmp";
    check_chart(bm, c.title_chars);
    // Nothing else was written next to the data file.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.map()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WholeRun,
    ::testing::Values(Case{"sample500", "samples/sample500.txt", "sample500.stdout", 7},
                      Case{"abc", "tests/e2e/fixtures/abc.txt", "abc.stdout", 3}),
    case_name);

// A bitmap that cannot be written (a folder stands in its place) is reported
// with its name and a non-zero exit status; the transcript is whole.
TEST(WholeRunErrors, BitmapThatCannotBeWritten) {
    Drive d;
    fs::copy_file(FIXTURES / "abc.txt", d.map() / "abc.txt");
    fs::create_directory(d.map() / "abceig.bmp");
    const RunResult r = run_program(d, "abc\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("abceig.bmp"), std::string::npos) << r.err;
    expect_transcript(r.out, FIXTURES / "abc.stdout");
    EXPECT_TRUE(fs::is_directory(d.map() / "abceig.bmp"));
}
