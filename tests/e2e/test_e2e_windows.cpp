// test_e2e_windows.cpp - the Windows program (made by make windows or make
// test-windows; windows_program.h) against this build's program, run
// under Wine on the same data.
//
// Charts: the dialogue's transcript is the same (line ends aside, the banner
// compared after decoding its code page 932 bytes); the bitmap has the same
// header and colours, and every pixel outside the texts' boxes is the same.
// The boxes come from the drawing itself: the test draws each chart again
// here, once whole and once without its texts, through a recorder that
// knows where each text's cell lies, and checks first that this drawing is
// the Linux program's bitmap, pixel for pixel. Within the boxes the lines
// are still checked (a line pixel is black unless a glyph lies on it, and
// there is no black but the lines' and the black texts'), and each text's
// painted pixels stand in the Linux text's box within a stated tolerance
// (see kEdgeTolerance: GDI and FreeType rasterise the same outlines each its
// own way).
//
// Errors: each failure of the dialogue gives the Linux build's message on
// standard error, the same transcript and a non-zero status, and leaves
// nothing behind; a bitmap that cannot be written is reported and the old
// file stays as it was.
//
// Each test process takes the Windows tests' prefix for its whole run
// (windows_program.h) and keeps one wine server running in it, started
// before the first test and stopped after the last. Skipped, with a message,
// where the Windows program or Wine is not there.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_read.h"
#include "console.h"
#include "offscreen_chart.h"
#include "program_run.h"
#include "run.h"
#include "svg.h"
#include "windows_program.h"

namespace {

namespace fs = std::filesystem;

namespace windows = dztest::windows;

// The prefix and its server for the whole test program: the prefix's turn
// taken (the wait of a parallel run), the prefix made if needed and a server
// kept running, so each run of the program starts in a tenth of a second.
class WineSession : public testing::Environment {
public:
    void SetUp() override {
        problem_.clear();
        if (!windows::why_skip().empty()) return;
        turn_ = std::make_unique<windows::Turn>();
        if (!turn_->ok()) {
            problem_ = turn_->why();
            return;
        }
        dztest::Drive scratch("dz-win-session");
        const dztest::RunResult r = windows::wine({"--start"}, "", scratch.root);
        if (r.status != 0) problem_ = "wine-run --start failed (status " + std::to_string(r.status) + "): " + r.err;
    }
    void TearDown() override { turn_.reset(); }  // the server ended with the turn
    // What went wrong setting up, for the tests to fail with; empty when nothing did.
    static const std::string& problem() { return problem_; }

private:
    inline static std::string problem_;
    std::unique_ptr<windows::Turn> turn_;
};

const testing::Environment* const kSession = testing::AddGlobalTestEnvironment(new WineSession);

#define SKIP_OR_FAIL_WITHOUT_WINE()                                                     \
    do {                                                                                \
        if (const std::string why = windows::why_skip(); !why.empty()) GTEST_SKIP() << why; \
        ASSERT_EQ(WineSession::problem(), "");                                          \
    } while (false)

// dezadari.exe under Wine with drive d: at the drive's folder, INPUT typed,
// run from inside that folder; standard output and error go to files.
dztest::RunResult run_windows(const dztest::Drive& drive, const std::string& input) {
    const fs::path d = windows::prefix() / "dosdevices" / "d:";
    std::error_code ec;
    fs::remove(d, ec);
    fs::create_directory_symlink(drive.root, d);
    dztest::RunOptions o;
    o.cwd = drive.root;
    const dztest::RunResult r = dztest::run(windows::program_command(), input, drive.root, o);
    fs::remove(d, ec);
    return r;
}

// This build's program on a drive of its own, as run_windows() runs the other.
dztest::RunResult run_linux(const dztest::Drive& drive, const std::string& input) {
    dztest::RunOptions o;
    o.cwd = drive.root;
    return dztest::run_program(drive, input, o);
}

std::string cp932_to_utf8(const std::string& in) {
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) return "(iconv knows no CP932)";
    std::string out(in.size() * 3 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size(), room = out.size();
    char* dst = out.data();
    const std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
    ::iconv_close(cd);
    if (r == std::size_t(-1)) return "(not code page 932: " + in + ")";
    out.resize(out.size() - room);
    return out;
}

// What the Windows program wrote to a file (its standard output or error
// redirected) as the Linux build writes the same text: code page 932
// decoded, each CR LF line end made LF. A line end of another kind (a lone
// LF or CR) fails the test: a file gets the bytes of a Windows text file.
std::string as_linux_text(const std::string& bytes, const char* what) {
    std::string lf;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const bool crlf = bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n';
        if (crlf) continue;
        if (bytes[k] == '\r' || (bytes[k] == '\n' && (k == 0 || bytes[k - 1] != '\r')))
            ADD_FAILURE() << what << ": a line end other than CR LF at byte " << k;
        lf.push_back(bytes[k]);
    }
    return cp932_to_utf8(lf);
}

// ---- Charts ----------------------------------------------------------------

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000;

// A box of pixels, both corners included; x1 < x0 when empty.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    bool empty() const { return x1 < x0; }
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    Box grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    // How far (x, y) lies outside, in whole pixels along the farther axis; 0 inside.
    int distance(int x, int y) const { return std::max({x0 - x, x - x1, y0 - y, y - y1, 0}); }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

// A chart's pixels as 0x00BBGGRR, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The pixels of a 24-bit BMP file; empty when it is none.
Image pixels_of_bmp(const std::string& b) {
    dztest::Bitmap bm;
    if (!dztest::read_bmp(b, bm)) return {};
    return {bm.width, bm.height, std::move(bm.px)};
}

// The rectangle r of a canvas, as a bitmap of it holds it.
Image crop(const kit::detail::Canvas& c, const kit::detail::Rect& r) {
    Image im;
    im.width = int(r.x2 - r.x1 + 1);
    im.height = int(r.y2 - r.y1 + 1);
    for (std::int64_t y = r.y1; y <= r.y2; ++y)
        for (std::int64_t x = r.x1; x <= r.x2; ++x) im.px.push_back(c.at(x, y));
    return im;
}

// One text of the chart: its cell as this build's surface lays it out (the
// cell height, and the advance the glyphs moved the position by) in the
// saved image's pixels, and its colour.
struct TextCell {
    Box cell;
    std::uint32_t rgb = 0;
    std::string text;
};

// A chart as the Linux program draws it, and the same drawing without texts.
struct Drawing {
    Image whole, lines;
    std::vector<TextCell> texts;
    std::string transcript;
};

// Draws on two surfaces at once: everything on `whole` (through a recorder,
// which notes each text's cell), everything but the texts on `lines`, whose
// position still follows the texts' advances.
class LinesApart final : public kit::ChartOps {
public:
    LinesApart(kit::OffscreenChart& whole, kit::ChartOps& recorder, kit::OffscreenChart& lines)
        : whole_(whole), rec_(recorder), lines_(lines) {}
    std::int32_t set_background(std::int32_t rgb) override {
        lines_.set_background(rgb);
        return rec_.set_background(rgb);
    }
    void clear() override {
        lines_.clear();
        rec_.clear();
    }
    std::int32_t set_color(std::int32_t rgb) override {
        lines_.set_color(rgb);
        return rec_.set_color(rgb);
    }
    std::int16_t init_fonts() override {
        lines_.init_fonts();
        return rec_.init_fonts();
    }
    std::int16_t select_font(std::string_view options) override {
        lines_.select_font(options);
        return rec_.select_font(options);
    }
    kit::Point16 move_to(std::int16_t x, std::int16_t y) override {
        lines_.move_to(x, y);
        return rec_.move_to(x, y);
    }
    std::int16_t line_to(std::int16_t x, std::int16_t y) override {
        lines_.line_to(x, y);
        return rec_.line_to(x, y);
    }
    void draw_text(std::string_view text) override {
        rec_.draw_text(text);
        follow_text();
    }
    void draw_characters(std::u32string_view text) override {
        rec_.draw_characters(text);
        follow_text();
    }
    kit::Point16 set_origin(std::int16_t x, std::int16_t y) override {
        lines_.set_origin(x, y);
        return rec_.set_origin(x, y);
    }
    std::int16_t save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2) override {
        lines_.save_image(name, x1, y1, x2, y2);
        return rec_.save_image(name, x1, y1, x2, y2);
    }

private:
    // The text-free surface's position moves as the text moved the whole one's.
    void follow_text() {
        const kit::Point16 after = whole_.move_to(0, 0);  // read back and put back
        whole_.move_to(after.x, after.y);
        lines_.move_to(after.x, after.y);
    }

    kit::OffscreenChart& whole_;
    kit::ChartOps& rec_;
    kit::OffscreenChart& lines_;
};

// The chart of one data file drawn here as the dialogue draws it (the typed
// stem, blank-padded to 12, is the title), on surfaces that save nothing.
Drawing draw_here(const fs::path& data, const std::string& stem) {
    Drawing d;
    kit::OffscreenChart whole, lines;
    kit::SvgRecorder recorder(whole);
    LinesApart chart(whole, recorder, lines);
    std::string name = "d:\\data\\map\\" + stem + ".txt";
    name.resize(32, ' ');  // as the echo line shows the name
    const std::string title = (stem + std::string(12, ' ')).substr(0, 12);
    const std::string path = data.string(), image = "d:\\data\\map\\" + stem + "eig.bmp";
    RunRequest request;
    request.name = name;
    request.path = path;
    request.title = title;
    request.image = image;
    console::LineCollector out;
    const auto run = std::make_unique<Run>();
    const RunOutcome outcome = run_file(*run, request, out, chart);
    EXPECT_TRUE(outcome.completed) << outcome.message;
    d.transcript = out.text;
    if (!whole.saved()) {
        ADD_FAILURE() << "the chart saved no rectangle";
        return d;
    }
    const kit::detail::Rect r = whole.saved()->rect;
    d.whole = crop(whole.canvas(), r);
    d.lines = crop(lines.canvas(), r);
    for (const auto& item : recorder.recording().items) {
        const auto* t = std::get_if<kit::Recording::Text>(&item);
        if (t == nullptr || t->text.find_first_not_of(U' ') == std::u32string::npos) continue;  // blanks show nothing
        TextCell c;
        c.cell.add(int(t->cell.x - r.x1), int(t->cell.y - r.y1));
        c.cell.add(int(t->cell.x - r.x1 + t->advance - 1), int(t->cell.y - r.y1 + t->font.height - 1));
        c.rgb = t->rgb;
        for (const char32_t ch : t->text) c.text += ch < 0x80 ? char(ch) : '?';  // the dialogue's texts here are ASCII
        d.texts.push_back(c);
    }
    return d;
}

// How far a glyph may reach out of its text's cell, on either platform, in
// pixels: a side bearing below zero (the j of Times New Roman), and a
// Windows advance that adds up to a few pixels more than the Linux one. A
// glyph pixel beyond it lies outside every box, where it fails the test.
constexpr int kReach = 4;
// How far the painted box of a text on Windows may lie from the Linux one,
// in pixels: 2 at the left, top and bottom edges, and at the right edge 1
// more for every 3 characters after the first (at most kReach). The two rasterisers fill the
// same outlines in the same cells, but GDI hints them its own way (stems and
// heights snapped to whole pixels: a glyph's edge may fall a pixel or two
// over, as the tops of the h16 letters do) and rounds each advance to whole
// pixels its own way, so the right edge of a long text drifts by up to a
// pixel per few characters (the 7-character title and the 9-character
// labels end 3 pixels apart).
constexpr int kEdgeTolerance = 2;
int right_edge_tolerance(const std::string& text) {
    const std::size_t shown = text.find_last_not_of(' ') - text.find_first_not_of(' ') + 1;
    return std::min(kEdgeTolerance + int(shown - 1) / 3, kReach);
}

// The painted box of each text in an image: the pixels of its colour within
// kReach of its cell, a pixel that lies as near to another cell of that
// colour counted for both, and line pixels left out for a black text.
std::vector<Box> painted_boxes(const Image& im, const Drawing& d) {
    std::vector<Box> boxes(d.texts.size());
    for (std::size_t k = 0; k < d.texts.size(); ++k) {
        const TextCell& t = d.texts[k];
        const Box area = t.cell.grown(kReach);
        for (int y = std::max(area.y0, 0); y <= std::min(area.y1, im.height - 1); ++y)
            for (int x = std::max(area.x0, 0); x <= std::min(area.x1, im.width - 1); ++x) {
                if (im.at(x, y) != t.rgb || (t.rgb == kBlack && d.lines.at(x, y) == kBlack)) continue;
                const int mine = t.cell.distance(x, y);
                bool nearest = true;
                for (const TextCell& u : d.texts)
                    if (&u != &t && u.rgb == t.rgb && u.cell.distance(x, y) < mine) nearest = false;
                if (nearest) boxes[k].add(x, y);
            }
    }
    return boxes;
}

struct ChartCase {
    const char* data;  // from the repository's top
    const char* stem;  // what is typed
};
void PrintTo(const ChartCase& c, std::ostream* os) { *os << c.data; }

class WindowsChart : public testing::TestWithParam<ChartCase> {};

TEST_P(WindowsChart, SameTranscriptLinesAndTextBoxesAsTheLinuxBuild) {
    SKIP_OR_FAIL_WITHOUT_WINE();
    const fs::path data = fs::path(DZ_SOURCE_DIR) / GetParam().data;
    const std::string stem = GetParam().stem;
    dztest::Drive linux_drive("dz-win-linux"), windows_drive("dz-win-exe");
    fs::copy_file(data, linux_drive.map() / (stem + ".txt"));
    fs::copy_file(data, windows_drive.map() / (stem + ".txt"));
    const dztest::RunResult lin = run_linux(linux_drive, stem + "\n");
    ASSERT_EQ(lin.status, 0) << lin.err;
    const dztest::RunResult win = run_windows(windows_drive, stem + "\n");
    ASSERT_EQ(win.status, 0) << win.err;
    EXPECT_EQ(lin.err, "");
    EXPECT_EQ(win.err, "");
    EXPECT_EQ(as_linux_text(win.out, "standard output"), lin.out);

    const std::string lin_bytes = dztest::slurp(linux_drive.map() / (stem + "eig.bmp"));
    const std::string win_bytes = dztest::slurp(windows_drive.map() / (stem + "eig.bmp"));
    ASSERT_GT(lin_bytes.size(), 54u);
    ASSERT_EQ(win_bytes.size(), lin_bytes.size());
    EXPECT_EQ(win_bytes.substr(0, 54), lin_bytes.substr(0, 54)) << "the header";
    const Image L = pixels_of_bmp(lin_bytes), W = pixels_of_bmp(win_bytes);
    ASSERT_GT(L.width, 0) << "the Linux bitmap is no 24-bit BMP";
    ASSERT_EQ(W.width, L.width);
    ASSERT_EQ(W.height, L.height);

    // The model of the chart is the Linux program's chart.
    const Drawing d = draw_here(data, stem);
    ASSERT_EQ(d.whole.width, L.width);
    ASSERT_EQ(d.whole.height, L.height);
    ASSERT_TRUE(d.whole.px == L.px) << "the chart drawn here is not the Linux program's bitmap";
    EXPECT_NE(lin.out.find(d.transcript), std::string::npos) << "the console lines drawn here are not the program's";
    ASSERT_GT(d.texts.size(), 60u) << "title, labels, letters and node values";

    // The same four colours.
    const std::set<std::uint32_t> colours_l(L.px.begin(), L.px.end()), colours_w(W.px.begin(), W.px.end());
    EXPECT_EQ(colours_l, (std::set<std::uint32_t>{kBlack, kRed, kBlue, kWhite}));
    EXPECT_EQ(colours_w, colours_l);

    // Each text's painted box on Windows is the Linux one within the tolerance.
    const std::vector<Box> boxes_l = painted_boxes(L, d), boxes_w = painted_boxes(W, d);
    int worst = 0;
    for (std::size_t k = 0; k < d.texts.size(); ++k) {
        const Box &l = boxes_l[k], &w = boxes_w[k];
        const std::string& text = d.texts[k].text;
        ASSERT_FALSE(l.empty()) << "'" << text << "' shows no pixel on Linux, in " << d.texts[k].cell;
        ASSERT_FALSE(w.empty()) << "'" << text << "' shows no pixel on Windows, in " << d.texts[k].cell;
        const int off = std::max({std::abs(w.x0 - l.x0), std::abs(w.y0 - l.y0), std::abs(w.y1 - l.y1)});
        worst = std::max({worst, off, std::abs(w.x1 - l.x1)});
        EXPECT_TRUE(off <= kEdgeTolerance && std::abs(w.x1 - l.x1) <= right_edge_tolerance(text))
            << "'" << text << "' in cell " << d.texts[k].cell << ": Linux " << l << ", Windows " << w;
    }
    RecordProperty("worst_text_box_offset", worst);

    // Outside the texts' boxes (their cells and what either platform painted
    // around them) every pixel is the same; within them a line pixel is black
    // unless a glyph of a text lies on it, and no pixel is black but the
    // lines' and the black texts'.
    std::vector<Box> mask;
    for (std::size_t k = 0; k < d.texts.size(); ++k) {
        mask.push_back(d.texts[k].cell);
        for (const Box* b : {&boxes_l[k], &boxes_w[k]}) {
            mask.back().add(b->x0, b->y0);
            mask.back().add(b->x1, b->y1);
        }
    }
    const auto in_a_box = [&](int x, int y, std::uint32_t rgb) {
        for (std::size_t k = 0; k < d.texts.size(); ++k)
            if (d.texts[k].rgb == rgb && mask[k].holds(x, y)) return true;
        return false;
    };
    std::size_t outside = 0, lines = 0, stray = 0;
    std::ostringstream first;
    const auto note = [&](std::size_t& count, const char* what, int x, int y) {
        if (count++ < 5)
            first << what << " at (" << x << ", " << y << "): Linux " << std::hex << L.at(x, y) << ", Windows "
                  << W.at(x, y) << std::dec << "\n";
    };
    for (int y = 0; y < L.height; ++y)
        for (int x = 0; x < L.width; ++x) {
            const std::uint32_t w = W.at(x, y);
            const bool boxed = std::any_of(mask.begin(), mask.end(), [&](const Box& b) { return b.holds(x, y); });
            if (!boxed) {
                if (w != L.at(x, y)) note(outside, "outside the texts", x, y);
            } else if (d.lines.at(x, y) == kBlack) {
                if (w != kBlack && !(w != kWhite && in_a_box(x, y, w))) note(lines, "a line pixel", x, y);
            } else if (w == kBlack && !in_a_box(x, y, kBlack)) {
                note(stray, "a black pixel off the lines", x, y);
            }
        }
    EXPECT_EQ(outside, 0u) << first.str();
    EXPECT_EQ(lines, 0u) << first.str();
    EXPECT_EQ(stray, 0u) << first.str();
}

INSTANTIATE_TEST_SUITE_P(WindowsProgram, WindowsChart,
                         testing::Values(ChartCase{"samples/sample500.txt", "sample500"},
                                         ChartCase{"tests/e2e/fixtures/abc.txt", "abc"},
                                         ChartCase{"tests/e2e/fixtures/Wjfy_waves.txt", "Wjfy_waves"}),
                         [](const testing::TestParamInfo<ChartCase>& case_info) {
                             std::string name = case_info.param.stem;
                             std::replace(name.begin(), name.end(), '_', 'x');
                             return name;
                         });

// ---- Errors ----------------------------------------------------------------

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The message without the host path the Linux build adds after a name in
// parentheses, "NAME (HOST)", where HOST starts with host_root (its drive
// folder). The Windows build has no drive mapping, so it adds none: its
// message is taken as it is.
std::string without_host_path(std::string m, const std::string& host_root) {
    const std::size_t at = m.find(" (" + host_root);
    if (at != std::string::npos) {
        const std::size_t close = m.find(')', at);
        if (close != std::string::npos) m.erase(at, close - at + 1);
    }
    return m;
}

// One beat: its header line, then channels 1..64 (value base + J), eight per line.
std::string beat(int header, int base) {
    std::string s = std::to_string(header) + "\r\n";
    for (int J = 1; J <= 64; ++J) s += std::to_string(base + J) + (J % 8 == 0 ? "\r\n" : "\t");
    return s;
}

// The same files on both drives, the same dialogue typed to both programs:
// the same transcript, the same message, the same non-zero status, and
// nothing written. Each case names the error it stands for.
TEST(WindowsProgram, EachErrorOfTheDialogueAsOnLinux) {
    SKIP_OR_FAIL_WITHOUT_WINE();
    dztest::Drive linux_drive("dz-win-linux"), windows_drive("dz-win-exe");
    for (const dztest::Drive* drive : {&linux_drive, &windows_drive}) {
        const fs::path map = drive->map();
        put(map / "short.txt", "2\r\n" + beat(1, 10) + "2\r\n1 2 3\r\n");
        put(map / "empty.txt", "");
        put(map / "bad.txt", "1\r\n1\r\n1 2 3 4 5 6 7 x8\r\n");
        put(map / "huge.txt", "1\r\n1\r\n99999999999\r\n");
        put(map / "many.txt", "501\r\n" + beat(1, 10));
        put(map / "zero.txt", "0\r\n");
        put(map / "u16mark.txt", std::string("\xFF\xFE" "3\0\r\0\n\0", 8));
        put(drive->root / "data" / "secret.txt", "1\r\n" + beat(1, 10));  // what the refused names would reach
        put(drive->root / "secret.txt", "1\r\n" + beat(1, 10));
    }
    const std::vector<std::string> before = windows_drive.listing();
    const struct {
        const char* error;
        std::string typed;
    } cases[] = {
        {"file not found", "nofile\n"},
        {"end of file within a beat", "short\n"},
        {"end of file before na", "empty\n"},
        {"syntax error (bad data)", "bad\n"},
        {"a value beyond 4 bytes", "huge\n"},
        {"na above 500", "many\n"},
        {"na of 0", "zero\n"},
        {"UTF-16 text", "u16mark\n"},
        {"a name leading out of the folder", "'..\\secret'\n"},
        {"a name leading out of the folder, with slashes", "'../../secret'\n"},
        {"empty input", ""},
        {"only empty lines", "\n\n   \n"},
        {"a blank name", "' '\n"},
        {"an unclosed quote", "'abc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const dztest::RunResult lin = run_linux(linux_drive, c.typed);
        const dztest::RunResult win = run_windows(windows_drive, c.typed);
        ASSERT_NE(lin.err, "");
        EXPECT_EQ(lin.status, 1) << lin.err;
        EXPECT_EQ(win.status, lin.status) << win.err;
        EXPECT_EQ(as_linux_text(win.err, "standard error"), without_host_path(lin.err, linux_drive.root.string()));
        EXPECT_EQ(as_linux_text(win.out, "standard output"), lin.out);
    }
    EXPECT_EQ(windows_drive.listing(), before) << "a failed run left something in the data folder";
    EXPECT_EQ(linux_drive.listing(), before);
}

// A bitmap that cannot be replaced: the run's console lines all written, the
// failure reported with the bitmap's name, a non-zero status, and what stood
// there left as it was, with no temporary file beside it.
TEST(WindowsProgram, ABitmapThatCannotBeWrittenIsReported) {
    SKIP_OR_FAIL_WITHOUT_WINE();
    const fs::path data = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";
    const std::string old = "an old bitmap, not to be touched";
    const struct {
        const char* obstacle;
        bool folder;  // a folder of that name, else a read-only file
    } cases[] = {
        {"a read-only old bitmap", false},
        {"a folder where the bitmap goes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obstacle);
        dztest::Drive linux_drive("dz-win-linux"), windows_drive("dz-win-exe");
        for (const dztest::Drive* drive : {&linux_drive, &windows_drive}) {
            fs::copy_file(data, drive->map() / "abc.txt");
            const fs::path bmp = drive->map() / "abceig.bmp";
            if (c.folder) {
                put(bmp / "inside.txt", old);
            } else {
                put(bmp, old);
                fs::permissions(bmp, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            }
        }
        const std::vector<std::string> before = windows_drive.listing();
        const dztest::RunResult lin = run_linux(linux_drive, "abc\n");
        const dztest::RunResult win = run_windows(windows_drive, "abc\n");
        EXPECT_EQ(lin.status, 1) << lin.err;
        EXPECT_EQ(win.status, lin.status) << win.err;
        EXPECT_EQ(as_linux_text(win.out, "standard output"), lin.out);
        const std::string l = without_host_path(lin.err, linux_drive.root.string());
        const std::string w = as_linux_text(win.err, "standard error");
        const std::string start = "dezadari: cannot write the bitmap file d:\\data\\map\\abceig.bmp: ";
        ASSERT_EQ(l.substr(0, start.size()), start) << lin.err;
        EXPECT_EQ(w, l) << "the same message and reason";
        EXPECT_EQ(windows_drive.listing(), before) << "the old entry replaced, or a temporary file left";
        const fs::path kept = windows_drive.map() / "abceig.bmp";
        EXPECT_EQ(dztest::slurp(c.folder ? kept / "inside.txt" : kept), old);
    }
}

}  // namespace
