// test_e2e_windows.cpp - the Windows program (build-windows/dezadari.exe, made
// by make windows or make test-windows) against this build's program, run
// under Wine on the same data: the dialogue's transcript is the same (line
// ends aside, the banner compared after decoding its code page 932 bytes),
// and the bitmap has the same header, the same colours, the same pixels but
// for a few of the texts' (GDI and FreeType shape glyphs their own ways), its
// red and blue texts standing in the same boxes. Skipped, with a message,
// where the Windows program or Wine is not there.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExe = fs::path(DZ_SOURCE_DIR) / "build-windows" / "dezadari.exe";
const fs::path kWineRun = fs::path(DZ_SOURCE_DIR) / "scripts" / "wine-run";
const fs::path kPrefix = fs::path(DZ_SOURCE_DIR) / "build-windows" / "wine";

std::string cp932_to_utf8(const std::string& in) {
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) return {};
    std::string out(in.size() * 3 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size(), room = out.size();
    char* dst = out.data();
    const std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
    ::iconv_close(cd);
    if (r == std::size_t(-1)) return {};
    out.resize(out.size() - room);
    return out;
}

std::string without_cr(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Bounding box of the pixels of one colour in a 24-bit BMP's pixel bytes.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box colour_box(const std::string& bmp, int width, int height, std::array<unsigned char, 3> bgr) {
    const std::size_t row = (std::size_t(width) * 3 + 3) / 4 * 4;
    Box b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + std::size_t(y) * row + std::size_t(x) * 3;
            if (static_cast<unsigned char>(bmp[at]) == bgr[0] && static_cast<unsigned char>(bmp[at + 1]) == bgr[1] &&
                static_cast<unsigned char>(bmp[at + 2]) == bgr[2]) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
    return b;
}

}  // namespace

TEST(WindowsProgram, DialogueUnderWineMatchesTheLinuxRun) {
    if (!fs::exists(kExe)) GTEST_SKIP() << kExe << " is not built (make windows)";
    if (!fs::exists("/usr/bin/wine")) GTEST_SKIP() << "wine is not installed (scripts/install-deps)";
    for (const char* fixture : {"samples/sample500.txt", "tests/e2e/fixtures/abc.txt"}) {
        SCOPED_TRACE(fixture);
        const fs::path data = fs::path(DZ_SOURCE_DIR) / fixture;
        const std::string stem = data.stem().string();
        dztest::Drive linux_drive("dz-win-linux");
        dztest::Drive windows_drive("dz-win-exe");
        fs::copy_file(data, linux_drive.map() / data.filename());
        fs::copy_file(data, windows_drive.map() / data.filename());
        const dztest::RunResult lin = dztest::run_program(linux_drive, stem + "\n");
        ASSERT_EQ(lin.status, 0) << lin.err;

        // Drive d: of the Wine prefix is the Windows run's folder.
        fs::create_directories(kPrefix / "dosdevices");
        std::error_code ec;
        fs::remove(kPrefix / "dosdevices" / "d:", ec);
        fs::create_directory_symlink(windows_drive.root, kPrefix / "dosdevices" / "d:");
        dztest::RunOptions o;
        o.seconds = 180;  // a fresh prefix is made on first use
        const dztest::RunResult win = dztest::run({kWineRun.string(), "--prefix", kPrefix.string(), kExe.string()},
                                                  stem + "\n", windows_drive.root, o);
        fs::remove(kPrefix / "dosdevices" / "d:", ec);
        ASSERT_EQ(win.status, 0) << win.err;
        EXPECT_EQ(cp932_to_utf8(without_cr(win.out)), lin.out);

        const std::string a = dztest::slurp(linux_drive.map() / (stem + "eig.bmp"));
        const std::string b = dztest::slurp(windows_drive.map() / (stem + "eig.bmp"));
        ASSERT_GT(a.size(), 54u);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(a.substr(0, 54), b.substr(0, 54)) << "the header";
        const int width = int(std::uint8_t(a[18])) | int(std::uint8_t(a[19])) << 8;
        const int height = int(std::uint8_t(a[22])) | int(std::uint8_t(a[23])) << 8;
        std::size_t differing = 0;
        for (std::size_t k = 54; k < a.size(); k += 3) differing += a.compare(k, 3, b, k, 3) != 0;
        // The texts alone differ: under 2 % of the pixels (1.0 % on the sample).
        EXPECT_LT(differing, std::size_t(width) * std::size_t(height) / 50);
        for (const auto bgr : {std::array<unsigned char, 3>{0, 0, 255}, std::array<unsigned char, 3>{255, 0, 0}}) {
            const Box la = colour_box(a, width, height, bgr), wb = colour_box(b, width, height, bgr);
            ASSERT_GE(la.x1, 0) << "the Linux chart has texts of this colour";
            EXPECT_NEAR(wb.x0, la.x0, 3);
            EXPECT_NEAR(wb.y0, la.y0, 3);
            EXPECT_NEAR(wb.x1, la.x1, 3);
            EXPECT_NEAR(wb.y1, la.y1, 3);
        }
    }
}
