// test_overview_browser.cpp - the overview page of a small batch, loaded from
// the file system by a real browser (headless Chromium, no network).
//
// The batch: three files that succeeded, with PNG charts made by the
// program's encoder (one in a folder beside the page's, one with a blank and
// a '#' in its name), and one that failed, named "<b>&.txt". The page is
// written, then the folder holding it and the charts is moved, and the page is
// opened from its new place: a test-only wrapper page beside it loads it in
// two frames (a wide window and a narrow one) and writes into its own DOM
// what the overview's DOM holds (cards, images and their natural sizes, the
// failed card's text, horizontal overflow); --dump-dom prints that. Then
// screenshots of the page, wide and narrow, are saved in the build folder
// (overview_screenshot.png, overview_screenshot_narrow.png), and the page is
// printed to a PDF there (overview_print.pdf): one A4 page for the four cards.
//
// Chromium runs with a fresh profile, every host name unresolvable and a
// proxy that leads nowhere, under `timeout`, so it can neither reach the
// network nor hang the suite. Without Chromium the test is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bmp.h"
#include "canvas.h"
#include "png.h"
#include "kit_test_util.h"
#include "temp_folder.h"
#include "read_back.h"
#include "results.h"

namespace fs = std::filesystem;

namespace {

using kittest::run;

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// A chart-like picture: white, a black polygon ring, red and blue strokes;
// k makes each file's picture its own.
void write_chart_png(const fs::path& path, int k) {
    kit::detail::Canvas c(1010, 640);
    c.fill(0xFFFFFF);
    for (int m = 0; m < 3; ++m) {
        const int cx = 200 + 300 * m, cy = m == 1 ? 450 : 250;
        for (int a = 0; a < 36; ++a) {
            const double t0 = a * 3.14159265 / 18, t1 = (a + 1) * 3.14159265 / 18;
            kit::detail::draw_line(c, cx + int(150 * std::cos(t0)), cy + int(150 * std::sin(t0)),
                                   cx + int(150 * std::cos(t1)), cy + int(150 * std::sin(t1)), 0x000000);
        }
        kit::detail::draw_line(c, cx - 100, cy - 20 * k, cx + 100, cy + 20 * k, 0x0000FF);
        kit::detail::draw_line(c, cx - 20 * k, cy - 100, cx + 20 * k, cy + 100, 0xFF0000);
    }
    std::string reason;
    ASSERT_TRUE(kit::detail::write_file_atomically(
        path.string(),
        [&](kit::detail::ByteSink& s) { return kit::detail::encode_png(s, c, {10, 10, 1000, 630}, reason); }, reason))
        << reason;
}

FileResult ok_result(const std::string& file, const std::vector<std::string>& outputs, float first) {
    FileResult r;
    r.file = file;
    r.ok = true;
    r.beats = 500;
    float rest = 100.0f - first;
    for (std::size_t k = 0; k < 60; ++k) {
        r.eigenvalues[k] = k == 0 ? first : rest * 0.45f;
        if (k > 0) rest *= 0.55f;
    }
    r.outputs = outputs;
    return r;
}

// The wrapper: both frames loaded, it reports on the overview's DOM.
constexpr const char* kWrapper = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe id="wide" src="index.html" style="width:1200px;height:1600px"></iframe>
<iframe id="narrow" src="index.html" style="width:360px;height:1600px"></iframe>
<pre id="verdict">pending</pre>
<script>
let loaded = 0;
function report() {
  const out = [];
  const d = document.getElementById('wide').contentDocument;
  const n = document.getElementById('narrow').contentDocument;
  if (!d || !n) { document.getElementById('verdict').textContent = 'no access to the frames'; return; }
  const imgs = Array.from(d.images);
  out.push('images=' + imgs.length);
  out.push('loaded=' + imgs.filter(i => i.complete && i.naturalWidth > 0 && i.naturalHeight > 0).length);
  imgs.forEach(i => out.push('size=' + i.naturalWidth + 'x' + i.naturalHeight));
  out.push('cards=' + d.querySelectorAll('article.card').length);
  out.push('ok_cards=' + d.querySelectorAll('article.card.ok').length);
  const failed = Array.from(d.querySelectorAll('article.card.failed'));
  out.push('failed_cards=' + failed.length);
  failed.forEach(c => {
    out.push('failed_name=' + encodeURIComponent(c.querySelector('h2').textContent));
    const e = c.querySelector('.error');
    out.push('failed_error=' + encodeURIComponent(e ? e.textContent : ''));
    out.push('failed_error_shown=' + (e && e.offsetHeight > 0 ? 1 : 0));
  });
  out.push('scripts=' + d.scripts.length);
  const lefts = new Set(Array.from(d.querySelectorAll('article.card')).map(c => c.offsetLeft));
  out.push('wide_columns=' + lefts.size);
  const nl = new Set(Array.from(n.querySelectorAll('article.card')).map(c => c.offsetLeft));
  out.push('narrow_columns=' + nl.size);
  out.push('narrow_overflow=' + Math.max(0, n.documentElement.scrollWidth - n.documentElement.clientWidth));
  out.push('header=' + encodeURIComponent(d.querySelector('header p').textContent));
  document.getElementById('verdict').textContent = out.join('\n');
}
for (const id of ['wide', 'narrow'])
  document.getElementById(id).addEventListener('load', () => { if (++loaded == 2) report(); });
</script></body></html>
)";

class OverviewInBrowser : public testing::Test {
protected:
    void SetUp() override {
        for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
            if (::access(p, X_OK) == 0) chromium_ = p;
        if (chromium_.empty()) GTEST_SKIP() << "Chromium is not installed (scripts/install-deps installs it)";
        root_ = dztest::make_temp_folder(std::string(DZ_BINARY_DIR) + "/Testing", "overview");
    }
    void TearDown() override {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    // Chromium headless on a file URL with extra arguments; its standard output.
    std::string chromium(const std::string& args, const fs::path& page, int* status) {
        const std::string cmd = "timeout -k 5 120 " + chromium_ +
                                " --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check"
                                " --disable-extensions --disable-background-networking --disable-component-update"
                                " --disable-sync --host-resolver-rules='MAP * ~NOTFOUND' --proxy-server=127.0.0.1:9"
                                " --user-data-dir=" +
                                quoted((root_ / "profile").string()) + " " + args + " " +
                                quoted("file://" + page.string()) + " 2>" + quoted((root_ / "chromium.err").string());
        return run(cmd, status);
    }
    std::string chromium_;
    fs::path root_;
};

TEST_F(OverviewInBrowser, EveryImageLoadsFromTheMovedFolder) {
    // The batch, written from the batch folder as working folder would see it.
    const fs::path batch = root_ / "batch";
    fs::create_directories(batch / "site" / "charts");
    fs::create_directories(batch / "study");
    write_chart_png(batch / "site" / "charts" / "p01eig.png", 1);
    write_chart_png(batch / "site" / "charts" / "p 02#eig.png", 2);
    write_chart_png(batch / "study" / "p03eig.png", 3);
    std::ofstream(batch / "site" / "charts" / "p01eig.json") << "{}\n";
    const std::string b = batch.string() + "/";
    const std::vector<FileResult> results = {
        ok_result("study/p01.txt", {b + "site/charts/p01eig.png", b + "site/charts/p01eig.json"}, 61.5f),
        ok_result("study/p 02#.txt", {b + "site/charts/p 02#eig.png"}, 48.25f),
        [] {
            FileResult f;
            f.file = "<b>&.txt";
            f.error = "line 3: 'x' is not a number";
            return f;
        }(),
        ok_result("study/p03.txt", {b + "study/p03eig.png"}, 72.0f),
    };
    const std::string html = overview_html(results, {"0.1", "2026-12-18 13:00", "png", "as the solver gives them"}, b + "site");
    std::ofstream(batch / "site" / "index.html") << html;

    // Moved, with everything in it.
    fs::create_directories(root_ / "moved");
    fs::rename(batch, root_ / "moved" / "batch");
    const fs::path site = root_ / "moved" / "batch" / "site";
    std::ofstream(site / "check.html") << kWrapper;

    int status = -1;
    const std::string dom =
        chromium("--allow-file-access-from-files --virtual-time-budget=10000 --dump-dom", site / "check.html", &status);
    ASSERT_EQ(status, 0) << "chromium failed (124: timed out); its messages are in " << (root_ / "chromium.err");
    const auto start = dom.find("<pre id=\"verdict\">");
    ASSERT_NE(start, std::string::npos) << dom;
    const std::string verdict = dom.substr(start + 18, dom.find("</pre>", start) - start - 18);
    std::map<std::string, std::vector<std::string>> v;
    std::istringstream in(verdict);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) v[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    ASSERT_FALSE(v.empty()) << "the wrapper reported: " << verdict;
    const auto one = [&](const std::string& key) { return v[key].empty() ? std::string("<none>") : v[key][0]; };
    EXPECT_EQ(one("cards"), "4");
    EXPECT_EQ(one("ok_cards"), "3");
    EXPECT_EQ(one("failed_cards"), "1");
    EXPECT_EQ(one("images"), "3");
    EXPECT_EQ(one("loaded"), "3") << "a broken image";
    EXPECT_EQ(v["size"], std::vector<std::string>(3, "991x621"));
    EXPECT_EQ(percent_decoded(one("failed_name")), "<b>&.txt");
    EXPECT_EQ(percent_decoded(one("failed_error")), "line 3: 'x' is not a number");
    EXPECT_EQ(one("failed_error_shown"), "1");
    EXPECT_EQ(one("scripts"), "0");
    EXPECT_GE(std::stoi(one("wide_columns")), 2) << "cards side by side in a wide window";
    EXPECT_EQ(one("narrow_columns"), "1") << "one card to a row in a narrow window";
    EXPECT_EQ(one("narrow_overflow"), "0") << "the narrow window scrolls sideways";
    EXPECT_NE(percent_decoded(one("header")).find("4 files, 1 failed"), std::string::npos) << one("header");

    // Screenshots for the README and for looking at: wide and narrow.
    for (const auto& [name, size] : {std::pair{"overview_screenshot.png", "1280,1100"},
                                     std::pair{"overview_screenshot_narrow.png", "420,1100"}}) {
        const fs::path shot = fs::path(DZ_BINARY_DIR) / name;
        fs::remove(shot);
        chromium("--hide-scrollbars --window-size=" + std::string(size) + " --screenshot=" + quoted(shot.string()),
                 site / "index.html", &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 1000) << shot;
    }
    // Printed: A4 pages (595 x 842 points), the four cards on one.
    const fs::path pdf = fs::path(DZ_BINARY_DIR) / "overview_print.pdf";
    fs::remove(pdf);
    chromium("--no-pdf-header-footer --print-to-pdf=" + quoted(pdf.string()), site / "index.html", &status);
    EXPECT_EQ(status, 0);
    std::ifstream pin(pdf, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(pin), std::istreambuf_iterator<char>()};
    std::size_t pages = 0;
    for (std::size_t p = bytes.find("/MediaBox [0 0 594.9"); p != std::string::npos;
         p = bytes.find("/MediaBox [0 0 594.9", p + 1))
        ++pages;
    EXPECT_EQ(pages, 1u) << "A4 pages in " << pdf;
}

}  // namespace
