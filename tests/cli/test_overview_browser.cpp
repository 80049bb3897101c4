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
// Two more pages are read in the browser as a reader would take them in: a
// study of five files (the table at the top and where its links lead, one
// scree scale, the legend, images that load lazily with their size, the score
// plots, the contrast of every piece of the page's own text), and a study of
// 5,000 cards, which must open without loading every chart and load the last
// one when scrolled to it.
//
// Chromium runs with a fresh profile, every host name unresolvable and a
// proxy that leads nowhere, under `timeout`, so it can neither reach the
// network nor hang the suite. Without Chromium the test is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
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

// The verdict a wrapper page wrote into its <pre id="verdict">, as key=value
// lines gathered by key.
std::map<std::string, std::vector<std::string>> verdict_of(const std::string& dom) {
    std::map<std::string, std::vector<std::string>> v;
    const auto start = dom.find("<pre id=\"verdict\">");
    if (start == std::string::npos) return v;
    std::istringstream in(dom.substr(start + 18, dom.find("</pre>", start) - start - 18));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) v[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    return v;
}

// Scores over `beats` beats: a slow wave per component, k making each file's own.
std::array<std::vector<float>, 3> wave_scores(int beats, int k) {
    std::array<std::vector<float>, 3> s;
    for (std::size_t j = 0; j < 3; ++j)
        for (int b = 0; b < beats; ++b)
            s[j].push_back(float(double(3 - j) * std::sin(double(b) / (20.0 + 7.0 * double(j + k)))));
    return s;
}

// The study wrapper: the page in one frame; the table, the links, the
// scales, the legend, the images, the score plots and the contrast of the
// page's text, as the browser lays them out.
constexpr const char* kStudyWrapper = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe id="page" src="index.html" style="width:1200px;height:1600px"></iframe>
<pre id="verdict">pending</pre>
<script>
function luminance(rgb) {
  const c = rgb.match(/[\d.]+/g).slice(0, 3).map(Number).map(v => v / 255)
    .map(v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4));
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}
function opaque(rgb) { const m = rgb.match(/[\d.]+/g); return m.length < 4 || Number(m[3]) > 0; }
document.getElementById('page').addEventListener('load', () => {
  const out = [];
  const w = document.getElementById('page').contentWindow, d = w.document;
  const rows = Array.from(d.querySelectorAll('table tbody tr'));
  out.push('rows=' + rows.length);
  rows.forEach(r => out.push('row=' + encodeURIComponent(Array.from(r.cells).map(c => c.textContent).join('|'))));
  rows.forEach(r => {
    const a = r.querySelector('a');
    const target = a && d.getElementById(a.getAttribute('href').slice(1));
    const card = target && target.closest('article.card');
    out.push('link=' + (card && card.firstElementChild == target ? encodeURIComponent(card.querySelector('h2').textContent) : 'none'));
  });
  out.push('table_above_cards=' + (d.querySelector('table').getBoundingClientRect().bottom <=
                                   d.querySelector('article.card').getBoundingClientRect().top ? 1 : 0));
  d.querySelectorAll('figure.scree svg').forEach(svg => out.push('scree_top=' + svg.querySelectorAll('text')[0].textContent));
  const legends = d.querySelectorAll('.legend');
  out.push('legends=' + legends.length);
  out.push('legend=' + encodeURIComponent(legends.length ? legends[0].textContent : ''));
  out.push('legend_shown=' + (legends.length && legends[0].offsetHeight > 0 ? 1 : 0));
  Array.from(d.images).forEach(i => out.push('img=' + i.loading + ',' + i.getAttribute('width') + 'x' +
    i.getAttribute('height') + ',' + (i.parentElement.tagName == 'A' && i.parentElement.href == i.src ? 'linked' : 'unlinked') +
    ',' + encodeURIComponent(i.alt)));
  d.querySelectorAll('article.card').forEach(c => {
    const lines = Array.from(c.querySelectorAll('figure.scores polyline'));
    out.push('score_lines=' + lines.length + ':' + lines.map(l => l.points.numberOfItems).join(','));
    const f = c.querySelector('figure.scores');
    out.push('score_plot_width=' + (f ? Math.round(f.querySelector('svg').getBoundingClientRect().width) : 0));
  });
  // Every piece of the page's own text: its colour against the background it stands on.
  let worst = 100, where = '';
  const walker = d.createTreeWalker(d.body, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    if (!t.textContent.trim()) continue;
    const e = t.parentElement;
    if (e.closest('style')) continue;
    const cs = w.getComputedStyle(e);
    const fg = e instanceof w.SVGElement ? cs.fill : cs.color;
    let bg = 'rgb(255, 255, 255)';
    for (let a = e; a; a = a.parentElement) {
      const b = w.getComputedStyle(a).backgroundColor;
      if (opaque(b)) { bg = b; break; }
    }
    const l1 = luminance(fg), l2 = luminance(bg);
    const ratio = (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05);
    if (ratio < worst) { worst = ratio; where = e.tagName + ' ' + fg + ' on ' + bg + ': ' + t.textContent.trim().slice(0, 40); }
  }
  out.push('worst_contrast=' + worst.toFixed(2));
  out.push('worst_where=' + encodeURIComponent(where));
  document.getElementById('verdict').textContent = out.join('\n');
});
</script></body></html>
)";

// The wrapper of the long page: the images loaded once it is open, then once
// it is scrolled to its last card (and the last card's image itself).
constexpr const char* kLongWrapper = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe id="page" src="index.html" style="width:1200px;height:900px"></iframe>
<pre id="verdict">pending</pre>
<script>
function loaded(d) { return Array.from(d.images).filter(i => i.complete && i.naturalWidth > 0).length; }
document.getElementById('page').addEventListener('load', () => {
  const d = document.getElementById('page').contentDocument;
  const out = ['cards=' + d.querySelectorAll('article.card').length, 'images=' + d.images.length,
               'loaded_at_open=' + loaded(d)];
  const cards = d.querySelectorAll('article.card');
  cards[cards.length - 1].scrollIntoView();
  setTimeout(() => {
    const last = cards[cards.length - 1].querySelector('img');
    out.push('loaded_after_scroll=' + loaded(d), 'last_loaded=' + (last.complete && last.naturalWidth > 0 ? 1 : 0));
    document.getElementById('verdict').textContent = out.join('\n');
  }, 3000);
});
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

TEST_F(OverviewInBrowser, AStudyReadsFromTheTableTheLegendAndThePlots) {
    const fs::path site = root_ / "site";
    fs::create_directories(site / "charts");
    std::vector<FileResult> results;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "p0" + std::to_string(k);
        write_chart_png(site / "charts" / (name + "eig.png"), k);
        results.push_back(ok_result("study/" + name + ".txt", {(site / "charts" / (name + "eig.png")).string()},
                                    k == 3 ? 64.5f : 40.0f + float(k)));
    }
    results[0].scores = wave_scores(500, 1);  // 100 stretches of 5 beats: 200 points a line
    results[1].scores = wave_scores(120, 2);  // every beat a point
    results[1].scores[2][60] = 30.0f;         // a spike
    FileResult failed;
    failed.file = "study/p05.txt";
    failed.error = "line 3: 'x' is not a number";
    results.insert(results.begin() + 2, failed);
    std::ofstream(site / "index.html") << overview_html(results, {"0.1", "2026-12-18 13:00", "png", "as the solver gives them"},
                                                       site.string());
    std::ofstream(site / "check.html") << kStudyWrapper;

    int status = -1;
    const std::string dom =
        chromium("--allow-file-access-from-files --virtual-time-budget=10000 --dump-dom", site / "check.html", &status);
    ASSERT_EQ(status, 0) << "chromium failed (124: timed out); its messages are in " << (root_ / "chromium.err");
    auto v = verdict_of(dom);
    ASSERT_FALSE(v.empty()) << dom;
    const auto one = [&](const std::string& key) { return v[key].empty() ? std::string("<none>") : v[key][0]; };

    // The table: a row per file in the order given, each name leading to its card.
    EXPECT_EQ(one("rows"), "5");
    ASSERT_EQ(v["row"].size(), 5u);
    EXPECT_EQ(percent_decoded(v["row"][0]), "study/p01.txt|ok|500|41.00|26.55|14.60|82.15|0|");
    EXPECT_EQ(percent_decoded(v["row"][2]), "study/p05.txt|failed|||||||line 3: 'x' is not a number");
    EXPECT_EQ(percent_decoded(v["row"][3]), "study/p03.txt|ok|500|64.50|15.97|8.79|89.26|0|");
    const std::vector<std::string> names = {"study/p01.txt", "study/p02.txt", "study/p05.txt", "study/p03.txt",
                                            "study/p04.txt"};
    ASSERT_EQ(v["link"].size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(percent_decoded(v["link"][k]), names[k]);
    EXPECT_EQ(one("table_above_cards"), "1");

    // One scale: every scree plot runs to 70 % (the largest share, 64.5 %, rounded up).
    EXPECT_EQ(v["scree_top"], std::vector<std::string>(4, "70%"));

    // The legend, once and shown.
    EXPECT_EQ(one("legends"), "1");
    EXPECT_EQ(one("legend_shown"), "1");
    const std::string legend = percent_decoded(one("legend"));
    for (const char* part : {"positions a to j run clockwise from the left", "from the inside out", "every 0.1 of loading",
                             "loading \xC3\x97 100, truncated toward zero", "as the solver gives them", "0 to 70 %"})
        EXPECT_NE(legend.find(part), std::string::npos) << part << " in " << legend;

    // Images: lazy, with their size, linked to the chart itself, telling what they show.
    ASSERT_EQ(v["img"].size(), 4u);
    EXPECT_EQ(percent_decoded(v["img"][0]), "lazy,991x621,linked,Loading maps of components 1 to 3, study/p01.txt");
    for (const std::string& img : v["img"]) EXPECT_EQ(img.substr(0, 20), "lazy,991x621,linked,") << img;

    // The score plots: three lines where there are scores, at most 200 points; none elsewhere.
    EXPECT_EQ(v["score_lines"], (std::vector<std::string>{"3:200,200,200", "3:120,120,120", "0:", "0:", "0:"}));
    EXPECT_GT(std::stoi(v["score_plot_width"][0]), 250) << "a plot one can read";

    // The page's own text is legible: at least 4.5:1 against its background.
    EXPECT_GE(std::stod(one("worst_contrast")), 4.5) << percent_decoded(one("worst_where"));

    const fs::path shot = fs::path(DZ_BINARY_DIR) / "overview_study_screenshot.png";
    fs::remove(shot);
    chromium("--hide-scrollbars --window-size=1280,1400 --screenshot=" + quoted(shot.string()), site / "index.html",
             &status);
    EXPECT_EQ(status, 0);
}

TEST_F(OverviewInBrowser, FiveThousandCardsOpenWithoutLoadingEveryChart) {
    const fs::path site = root_ / "site";
    fs::create_directories(site / "charts");
    // A small picture per card (the page gives every image its size): the
    // count of images loaded is what matters, not their bytes.
    kit::detail::Canvas c(40, 25);
    c.fill(0x3B6EA8);
    std::string reason;
    std::string bytes;
    {
        const fs::path first = site / "charts" / "p0001eig.png";
        ASSERT_TRUE(kit::detail::write_file_atomically(
            first.string(), [&](kit::detail::ByteSink& s) { return kit::detail::encode_png(s, c, {0, 0, 39, 24}, reason); },
            reason))
            << reason;
    }
    constexpr int kCards = 5000;
    std::vector<FileResult> results;
    results.reserve(kCards);
    for (int k = 1; k <= kCards; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "p%04d", k);
        const fs::path png = site / "charts" / (std::string(name) + "eig.png");
        if (k > 1) fs::copy_file(site / "charts" / "p0001eig.png", png);
        results.push_back(ok_result(std::string("study/") + name + ".txt", {png.string()}, 40.0f + float(k % 20)));
        results.back().scores = wave_scores(500, k % 5);
    }
    std::ofstream(site / "index.html") << overview_html(results, {"0.1", "2026-12-18 13:00", "png", "as the solver gives them"},
                                                       site.string());
    std::ofstream(site / "check.html") << kLongWrapper;

    // Headless Chromium loads lazy images at once unless told to do as a
    // browser on a screen does.
    int status = -1;
    const std::string dom = chromium(
        "--allow-file-access-from-files --blink-settings=lazyLoadEnabled=true --virtual-time-budget=30000 --dump-dom",
        site / "check.html", &status);
    ASSERT_EQ(status, 0) << "chromium failed (124: timed out); its messages are in " << (root_ / "chromium.err");
    auto v = verdict_of(dom);
    ASSERT_FALSE(v.empty()) << dom.substr(0, 2000);
    const auto one = [&](const std::string& key) { return v[key].empty() ? std::string("<none>") : v[key][0]; };
    EXPECT_EQ(one("cards"), "5000");
    EXPECT_EQ(one("images"), "5000");
    // Open: the charts near the window at most, not 5,000.
    EXPECT_LT(std::stoi(one("loaded_at_open")), 50) << one("loaded_at_open");
    // Scrolled to the end: the last chart shows, the rest still not all loaded.
    EXPECT_EQ(one("last_loaded"), "1");
    EXPECT_LT(std::stoi(one("loaded_after_scroll")), 100) << one("loaded_after_scroll");
    std::printf("[ loaded ] at open %s, after scrolling to the end %s of 5000 images\n", one("loaded_at_open").c_str(),
                one("loaded_after_scroll").c_str());
}

}  // namespace
