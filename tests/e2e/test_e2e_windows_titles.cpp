// test_e2e_windows_titles.cpp - the Windows program's chart titles of names
// whose characters the user's code page lacks (made by make windows, run
// under Wine in the Windows tests' prefix, windows_program.h): the title
// shows the name's characters, not the code page's '?' for them.
//
// GDI and FreeType draw the same faces (Liberation Serif for Times New Roman)
// with their own hinting, so the title is held against the Linux program's
// title of the same name as the Windows chart test holds texts: the box of
// its pixels within a few pixels of the Linux box. A '?' for each character
// has no descender and other widths: its box lies far from that of
// Greek or Cyrillic letters with descenders (μ, γ, ф).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_read.h"
#include "program_run.h"
#include "windows_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path ABC = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

// The box of the black pixels of the title's area, in chart pixels: from the
// title's corner (450, 30) to the left of the third map's circle and above the
// maps' letters, where nothing else is drawn. An empty box for a file that is
// no 24-bit BMP of the chart's size.
Box title_box(const std::string& file) {
    Box b;
    dztest::Bitmap bmp;
    if (!dztest::read_bmp(file, bmp) || bmp.width != 991 || bmp.height != 621) return b;
    for (int y = 20; y < 90; ++y)
        for (int x = 440; x < 650; ++x) {
            // The file holds the rectangle from (10, 10).
            if (bmp.at(x - 10, y - 10) != 0) continue;
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        }
    return b;
}

TEST(WindowsProgram, ACommandLineNameOutsideTheCodePageKeepsItsCharactersInTheTitle) {
    if (const std::string why = dztest::windows::why_skip(); !why.empty()) GTEST_SKIP() << why;
    dztest::Drive d("dz-win-titles");
    // Greek with a tonos (έ: in neither code page 1252 nor 932) and Cyrillic
    // (not in 1252), each with letters that reach below the baseline.
    const std::vector<std::string> stems = {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",              // Ωμέγα
                                            "\xD0\xAD\xD1\x84\xD1\x84\xD0\xB5\xD0\xBA\xD1\x82"};  // Эффект
    std::vector<std::string> args = {"--format", "bmp", "-o", "OUT"};
    for (const std::string& stem : stems) {
        fs::copy_file(ABC, d.map() / (stem + ".txt"));
        args.push_back(stem + ".txt");
    }
    dztest::RunOptions o;
    o.cwd = d.map();
    o.seconds = 180;  // a fresh prefix is made on first use

    std::vector<std::string> linux_args = args, windows_args = args;
    linux_args[3] = "linux";
    linux_args.insert(linux_args.begin(), DZ_PROGRAM);
    const dztest::RunResult lin = dztest::run(linux_args, "", d.root, o);
    ASSERT_EQ(lin.status, 0) << lin.err;
    windows_args[3] = "windows";
    const dztest::RunResult win = dztest::windows::run_program(windows_args, d.root, o);
    ASSERT_EQ(win.status, 0) << win.err;

    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        const Box l = title_box(dztest::slurp(d.map() / "linux" / (stem + "eig.bmp")));
        const Box w = title_box(dztest::slurp(d.map() / "windows" / (stem + "eig.bmp")));
        ASSERT_FALSE(l.empty()) << "no title in the Linux chart";
        ASSERT_FALSE(w.empty()) << "no title in the Windows chart";
        // As the Windows chart test allows: 2 pixels at the left, top and
        // bottom, and at the right 1 more for every 3 characters after the first.
        EXPECT_LE(std::abs(w.x0 - l.x0), 2) << "Linux " << l << ", Windows " << w;
        EXPECT_LE(std::abs(w.y0 - l.y0), 2) << "Linux " << l << ", Windows " << w;
        EXPECT_LE(std::abs(w.y1 - l.y1), 2) << "Linux " << l << ", Windows " << w;
        EXPECT_LE(std::abs(w.x1 - l.x1), 4) << "Linux " << l << ", Windows " << w;
    }
}

}  // namespace
