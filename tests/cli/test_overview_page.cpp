// test_overview_page.cpp - the overview page as a study: the table at the
// top, one scree scale, lazy images with their size and a telling alt text,
// the legend, and the score plots with the beats they draw. Read from the
// page's text; test_overview_browser.cpp loads it in a browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "results.h"

namespace {

FileResult ok_result(const std::string& file, float first, float second) {
    FileResult r;
    r.file = file;
    r.ok = true;
    r.beats = 40;
    r.eigenvalues[0] = first;
    r.eigenvalues[1] = second;
    r.eigenvalues[2] = 100.0f - first - second;
    r.solver_code = 0;
    r.outputs = {"out/" + file.substr(0, file.find('.')) + "eig.png"};
    return r;
}

FileResult failed_result(const std::string& file, const std::string& error) {
    FileResult r;
    r.file = file, r.error = error;
    return r;
}

const OverviewInfo kInfo{"0.1", "now", "png", "as the solver gives them"};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The text between the first `from` at or after `at` and the next `to`.
std::string between(const std::string& text, const std::string& from, const std::string& to, std::size_t at = 0) {
    const std::size_t a = text.find(from, at);
    if (a == std::string::npos) return "<none>";
    const std::size_t b = text.find(to, a + from.size());
    return text.substr(a + from.size(), b - a - from.size());
}

TEST(OverviewPage, TableOfTheStudyAtTheTop) {
    FileResult kept = failed_result("p03.txt", "with 2 beats the results are not meaningful");
    kept.beats = 2;
    kept.solver_code = 7;
    kept.outputs = {"out/p03eig.png"};
    const std::vector<FileResult> results = {ok_result("p01.txt", 50, 30), failed_result("<p02>.txt", "line 3: 'x'"),
                                             kept, ok_result("p04.txt", 61.5f, 20)};
    const std::string html = overview_html(results, kInfo, "out");
    const std::string table = between(html, "<tbody>", "</tbody>");
    ASSERT_LT(html.find("<tbody>"), html.find("<article")) << "the table comes before the cards";
    EXPECT_EQ(count(table, "<tr"), 4u);
    // Row by row, in the order given: the name linking to its card, then
    // status, beats, PC1, PC2, PC3, PC1-3, solver code, message.
    const std::vector<std::string> rows = {
        "<tr class=\"ok\"><td><a href=\"#file-1\">p01.txt</a></td><td>ok</td><td>40</td><td>50.00</td><td>30.00</td>"
        "<td>20.00</td><td>100.00</td><td>0</td><td class=\"message\"></td></tr>",
        "<tr class=\"failed\"><td><a href=\"#file-2\">&lt;p02&gt;.txt</a></td><td>failed</td><td></td><td></td><td></td>"
        "<td></td><td></td><td></td><td class=\"message\">line 3: &#39;x&#39;</td></tr>",
        "<tr class=\"failed\"><td><a href=\"#file-3\">p03.txt</a></td><td>failed</td><td>2</td><td></td><td></td>"
        "<td></td><td></td><td>7</td><td class=\"message\">with 2 beats the results are not meaningful</td></tr>",
        "<tr class=\"ok\"><td><a href=\"#file-4\">p04.txt</a></td><td>ok</td><td>40</td><td>61.50</td><td>20.00</td>"
        "<td>18.50</td><td>100.00</td><td>0</td><td class=\"message\"></td></tr>",
    };
    for (const std::string& row : rows) EXPECT_NE(table.find(row), std::string::npos) << row << "\nin\n" << table;
    // Each link leads to the top of its card, once on the page.
    const std::vector<std::string> names = {"p01.txt", "&lt;p02&gt;.txt", "p03.txt", "p04.txt"};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string target = "<span id=\"file-" + std::to_string(k + 1) + "\"></span><h2>" + names[k] + "</h2>";
        EXPECT_EQ(count(html, target), 1u) << target;
        EXPECT_EQ(html.rfind("<article class=\"card ", html.find(target)), html.rfind("<article", html.find(target)));
        EXPECT_EQ(html.find(target) - html.rfind("\n", html.find(target)), 1u) << "first in the card";
    }
}

TEST(OverviewPage, OneScreeScaleForTheWholePage) {
    // Every scree plot runs to the largest share in the study rounded up to a
    // tenth (the first file's largest is 40 %), and the legend says so.
    struct Case {
        float first;
        const char* top;
    };
    for (const Case c : {Case{61.5f, "70%"}, Case{70.0f, "70%"}, Case{30.0f, "40%"}, Case{100.0f, "100%"}}) {
        const std::vector<FileResult> results = {ok_result("a.txt", 30, 30),
                                                 ok_result("b.txt", c.first, (100.0f - c.first) / 2),
                                                 failed_result("c.txt", "bad")};
        const std::string html = overview_html(results, kInfo, "out");
        EXPECT_EQ(count(html, "<figure class=\"scree\">"), 2u);
        EXPECT_EQ(count(html, "text-anchor=\"end\">" + std::string(c.top) + "</text>"), 2u) << c.first;
        EXPECT_NE(between(html, "<section class=\"legend\">", "</section>").find("0 to " + std::string(c.top).erase(std::string(c.top).size() - 1) + " %"),
                  std::string::npos)
            << c.first;
        // A bar of the largest share, in the second file's plot, has the full height when it sets the scale exactly.
        if (c.first == 70.0f) {
            EXPECT_NE(html.find("height=\"80.0\" fill=\"#3b6ea8\"><title>PC1: 70.00 %"), std::string::npos);
        }
    }
}

TEST(OverviewPage, LazyImagesWithSizeLinkAndAltText) {
    const std::vector<FileResult> results = {ok_result("p01.txt", 50, 30), ok_result("p 02&.txt", 50, 30)};
    const std::string html = overview_html(results, kInfo, "out");
    EXPECT_NE(html.find("<a href=\"p01eig.png\"><img src=\"p01eig.png\" width=\"991\" height=\"621\" loading=\"lazy\" "
                        "decoding=\"async\" alt=\"Loading maps of components 1 to 3, p01.txt\"></a>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("alt=\"Loading maps of components 1 to 3, p 02&amp;.txt\""), std::string::npos);
    EXPECT_EQ(count(html, "<img "), 2u);
    EXPECT_EQ(count(html, "loading=\"lazy\""), 2u);
}

TEST(OverviewPage, LegendOnceWithTheSigns) {
    OverviewInfo aligned = kInfo;
    aligned.signs = "aligned to <ref>.json";
    const std::vector<FileResult> results = {ok_result("p01.txt", 50, 30), ok_result("p02.txt", 50, 30)};
    struct Case {
        OverviewInfo info;
        const char* shown;
    };
    for (const Case& c : {Case{kInfo, "as the solver gives them"}, Case{aligned, "aligned to &lt;ref&gt;.json"}}) {
        const std::string html = overview_html(results, c.info, "out");
        EXPECT_EQ(count(html, "<section class=\"legend\">"), 1u);
        const std::string legend = between(html, "<section class=\"legend\">", "</section>");
        EXPECT_LT(html.find("<section class=\"legend\">"), html.find("<article"));
        for (const char* part : {"positions a to j run clockwise from the left", "kept channels, from the inside out",
                                 "every 0.1 of loading", "loading &#215; 100, truncated toward zero"})
            EXPECT_NE(legend.find(part), std::string::npos) << part;
        const std::string signs = "Signs of the components: " + std::string(c.shown) + ".";
        EXPECT_NE(legend.find(signs), std::string::npos) << legend;
    }
}

TEST(OverviewPage, PlottedBeatsKeepEachStretchsExtremes) {
    using detail::plotted_beats;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(plotted_beats({}).empty());
    EXPECT_EQ(plotted_beats({1.0f, nan, 3.0f}), (std::vector<std::size_t>{0, 2}));
    std::vector<float> v(200);
    for (std::size_t b = 0; b < v.size(); ++b) v[b] = float(b % 7);
    EXPECT_EQ(plotted_beats(v).size(), 200u) << "200 beats: every one drawn";

    // 5000 beats of a slow wave with one spike up and one down: at most 200
    // points, increasing, both spikes among them, the first and last stretch drawn.
    v.assign(5000, 0.0f);
    for (std::size_t b = 0; b < v.size(); ++b) v[b] = float(std::sin(double(b) / 300.0));
    v[2345] = 40.0f;
    v[4444] = -40.0f;
    const std::vector<std::size_t> at = plotted_beats(v);
    EXPECT_LE(at.size(), 200u);
    EXPECT_GE(at.size(), 190u);
    for (std::size_t k = 1; k < at.size(); ++k) EXPECT_LT(at[k - 1], at[k]);
    EXPECT_NE(std::find(at.begin(), at.end(), std::size_t(2345)), at.end());
    EXPECT_NE(std::find(at.begin(), at.end(), std::size_t(4444)), at.end());
    EXPECT_LT(at.front(), 50u);
    EXPECT_GE(at.back(), 4950u);
    // A constant line: one point a stretch; 201 beats: still at most 200.
    EXPECT_EQ(plotted_beats(std::vector<float>(1000, 2.0f)).size(), 100u);
    EXPECT_LE(plotted_beats(std::vector<float>(201, 2.0f)).size(), 200u);
}

TEST(OverviewPage, ScorePlotPerCardWithScores) {
    FileResult with = ok_result("p01.txt", 50, 30);
    with.beats = 1000;
    for (std::size_t j = 0; j < 3; ++j) {
        with.scores[j].resize(1000);
        for (std::size_t b = 0; b < 1000; ++b) with.scores[j][b] = float(j + 1) * float(std::cos(double(b) / 50.0));
    }
    with.scores[1][500] = 25.0f;  // the highest score: drawn at the top of the plot
    const std::vector<FileResult> results = {with, ok_result("p02.txt", 50, 30), failed_result("p03.txt", "bad")};
    const std::string html = overview_html(results, kInfo, "out");
    EXPECT_EQ(count(html, "<figure class=\"scores\">"), 1u) << "no plot for a card without scores";
    const std::size_t card = html.find("<span id=\"file-1\">");
    EXPECT_LT(card, html.find("<figure class=\"scores\">"));
    EXPECT_LT(html.find("<figure class=\"scores\">"), html.find("id=\"file-2\""));
    EXPECT_EQ(count(html, "<polyline"), 3u);
    for (int j = 1; j <= 3; ++j) {
        const std::string points = between(html, "<polyline class=\"pc" + std::to_string(j) + "\"", "\"/>");
        const std::string list = points.substr(points.find("points=\"") + 8);
        EXPECT_LE(count(list, ",") , 200u) << j;
        EXPECT_GE(count(list, ","), 100u) << j;
        EXPECT_EQ(list.substr(0, 5), "44.0,") << "the first beat at the left edge";
    }
    // The spike of component 2 at beat 501 of 1000, at the top (y 6).
    const std::string pc2 = between(html, "<polyline class=\"pc2\"", "\"/>");
    char spike[32];
    std::snprintf(spike, sizeof spike, "%.1f,6.0", 44.0 + 272.0 * 500.0 / 999.0);
    EXPECT_NE(pc2.find(spike), std::string::npos) << spike << " in " << pc2;
    EXPECT_NE(html.find("text-anchor=\"end\">1000</text>"), std::string::npos) << "the last beat's number";
}

}  // namespace
