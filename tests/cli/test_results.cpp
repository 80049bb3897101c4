// test_results.cpp - the JSON, CSV and HTML texts of a batch's results.
//
// The JSON is parsed back by nlohmann-json (an independent reader) with a
// float number type, so that every value must come back to the same float
// bits; the CSV rows and the escaping are pinned as exact strings from
// tables of cases; the page is checked for what it must hold and must not
// (script, anything fetched from outside). test_overview_browser.cpp loads
// the page in a real browser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "results.h"

namespace {

// A reader whose floating-point type is float: each number is read by strtof,
// straight to the nearest float, as a single-precision consumer would.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A result whose tables hold awkward floats: values that need nine digits,
// the extremes of float, subnormals, negative zero, and a few not finite.
FileResult awkward_result() {
    FileResult r;
    // The name holds a quote, a backslash and a tab, so the JSON is only readable, and the name
    // only comes back equal, if the writer escapes all three.
    r.file = "study/p \"01\"\\x\t.txt";
    r.ok = true;
    r.beats = 500;
    for (int k = 0; k < 60; ++k) {
        const auto i = std::size_t(k);
        // Each true comparison adds 1, which steps over one more channel: k = 23 gives 24, k = 24
        // gives 26, k = 30 gives 33, k = 36 gives 40, k = 42 gives 47 and k = 59 gives 64. The 60
        // entries are thus 1 to 64 without 25, 32, 39 and 46.
        r.kept_channels[i] = k + 1 + (k >= 24) + (k >= 30) + (k >= 36) + (k >= 42);
        r.channel_means[i] = float(100.0 + k / 3.0);
        // One float step above a multiple of 0.1f, so that few decimals are not enough to get the
        // same bits back. For k = 0 the step from zero gives the smallest subnormal.
        r.channel_variances[i] = std::nextafter(float(k) * 0.1f, 1e30f);
        r.eigenvalues[i] = float(1000.0 / double(k + 1) / double(k + 1));
        for (int m = 0; m < 3; ++m) {
            // The argument k * 3 + m is different for each cell (0 to 179), so rows or columns
            // that got swapped in the text would show as wrong values.
            r.loadings[std::size_t(m)][i] = float(std::sin(double(k * 3 + m)));
            // Truncated toward zero and within -100 to 100, so it fits 16 bits. It has to be taken
            // here, while the loadings are still finite: the infinities set further down could not
            // be converted to an integer.
            r.map_values[std::size_t(m)][i] = std::int16_t(std::trunc(r.loadings[std::size_t(m)][i] * 100.0f));
        }
    }
    const float specials[] = {0.1f, -0.0f, 0.0f, std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest(), std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(), 16777216.0f, 3.0f, 1e-7f, 123456.789f};
    // These overwrite the first 11 means only; the other 49 keep their thirds.
    for (std::size_t k = 0; k < std::size(specials); ++k) r.channel_means[k] = specials[k];
    // One value that is not finite in the variances and two in the third component's loadings, so
    // that null is checked in a flat table as well as in a nested one.
    r.channel_variances[3] = kNaN;
    r.loadings[2][59] = kInf;
    r.loadings[2][58] = -kInf;
    r.solver_code = 0;
    // The list of outputs is set although the JSON has no key for it: the exact comparison of keys
    // in the test below would fail if it appeared there.
    r.outputs = {"study/p01eig.bmp", "study/p01eig.json"};
    return r;
}

// Compares one JSON array with the 60 floats it was written from, by bits, because == would take
// -0.0 for 0.0. A failed ASSERT leaves only this helper; the calling test goes on with its next
// table.
void expect_same_floats(const FloatJson& got, const std::array<float, 60>& want, const char* key) {
    ASSERT_TRUE(got.is_array()) << key;
    ASSERT_EQ(got.size(), 60u) << key;
    for (std::size_t k = 0; k < 60; ++k) {
        // NaN and the infinities have no number in JSON, so null is expected. The loop must go on
        // to the next value here, as reading a null as a float throws.
        if (!std::isfinite(want[k])) {
            EXPECT_TRUE(got[k].is_null()) << key << "[" << k << "] = " << want[k];
            continue;
        }
        // The parser takes a number for floating-point only if its text has a point or an
        // exponent: 3.0f written as "3" would come back as an integer and fail here.
        ASSERT_TRUE(got[k].is_number_float()) << key << "[" << k << "]: " << got[k].dump();
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[k].get<float>()), std::bit_cast<std::uint32_t>(want[k]))
            << key << "[" << k << "]: want " << want[k] << ", read " << got[k].get<float>();
    }
}

TEST(ResultJson, ReadsBackToTheSameKeysAndFloatBits) {
    const FileResult r = awkward_result();
    const std::string text = result_json(r);
    const FloatJson j = FloatJson::parse(text);

    std::vector<std::string> keys;
    // Iterating gives the keys in the map's sorted order, whatever their order in the text; that
    // order is checked separately on the text itself.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> want = {"file", "beats", "kept_channels", "channel_means", "channel_variances",
                                     "eigenvalues", "explained_variance", "solver_code", "loadings", "map_values",
                                     "version", "signs", "scores"};
    std::sort(want.begin(), want.end());  // the reader's map sorts them
    EXPECT_EQ(keys, want);
    // And the text has them in the documented order, each once.
    std::size_t at = 0;
    for (const char* k : {"\"file\"", "\"beats\"", "\"kept_channels\"", "\"channel_means\"", "\"channel_variances\"",
                          "\"eigenvalues\"", "\"explained_variance\"", "\"solver_code\"", "\"loadings\"",
                          "\"map_values\"", "\"version\"", "\"signs\"", "\"scores\""}) {
        // The search starts at the previous key's position, so a key written before its
        // predecessor is not found and stops the test.
        const std::size_t next = text.find(k, at);
        ASSERT_NE(next, std::string::npos) << k << " after position " << at;
        at = next;
    }

    EXPECT_EQ(j["file"].get<std::string>(), r.file);
    // This holds for signed and unsigned integers but not for 500.0, so it pins how the count is
    // written, which get<int>() alone would not.
    EXPECT_TRUE(j["beats"].is_number_integer());
    EXPECT_EQ(j["beats"].get<int>(), 500);
    EXPECT_EQ(j["solver_code"].get<int>(), 0);
    ASSERT_EQ(j["kept_channels"].size(), 60u);
    for (std::size_t k = 0; k < 60; ++k) {
        EXPECT_TRUE(j["kept_channels"][k].is_number_integer());
        EXPECT_EQ(j["kept_channels"][k].get<int>(), r.kept_channels[k]);
    }
    expect_same_floats(j["channel_means"], r.channel_means, "channel_means");
    expect_same_floats(j["channel_variances"], r.channel_variances, "channel_variances");
    expect_same_floats(j["eigenvalues"], r.eigenvalues, "eigenvalues");
    // The sizes are asserted before indexing: j is const, so an element that is not there cannot
    // be created by [] and must not be asked for.
    ASSERT_EQ(j["loadings"].size(), 3u);
    ASSERT_EQ(j["map_values"].size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        expect_same_floats(j["loadings"][m], r.loadings[m], "loadings");
        ASSERT_EQ(j["map_values"][m].size(), 60u);
        for (std::size_t k = 0; k < 60; ++k) {
            EXPECT_TRUE(j["map_values"][m][k].is_number_integer());
            EXPECT_EQ(j["map_values"][m][k].get<int>(), r.map_values[m][k]);
        }
    }

    // The shares are doubles: read with a double reader, the same bits again.
    const nlohmann::json d = nlohmann::json::parse(text);
    // The eigenvalues of this result are all finite, so each share is a number and can be read
    // with get<double>() without meeting a null.
    const std::array<double, 60> ev = explained_variance(r);
    ASSERT_EQ(d["explained_variance"].size(), 60u);
    for (std::size_t k = 0; k < 60; ++k)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(d["explained_variance"][k].get<double>()), std::bit_cast<std::uint64_t>(ev[k]))
            << "explained_variance[" << k << "]";
}

TEST(ResultJson, ShortestTextsAndNotFiniteAsNull) {
    struct Case {
        float x;
        const char* text;
    };
    // The shortest digits that still read back to the same float: 1.17549435e-38f needs only
    // 1.1754944e-38. Whole values keep a ".0", so that they stay floating-point for a reader, and
    // the sign of -0.0 is kept.
    const Case cases[] = {{0.1f, "0.1"},        {-0.0f, "-0.0"},       {3.0f, "3.0"},   {1e-7f, "1e-07"},
                          {16777216.0f, "16777216.0"}, {1.17549435e-38f, "1.1754944e-38"}, {kNaN, "null"},
                          {kInf, "null"},       {-kInf, "null"}};
    for (const Case& c : cases) EXPECT_EQ(detail::json_number(c.x), c.text) << c.x;
    // Float and double must be formatted each in its own precision. 0.1f widened to double would
    // print as 0.10000000149011612, not as the "0.1" wanted of both.
    EXPECT_EQ(detail::json_number(0.1), "0.1");
    EXPECT_EQ(detail::json_number(1.0 / 3.0), "0.3333333333333333");
}

TEST(ResultJson, SharesOfTheSumInDouble) {
    FileResult r;
    r.eigenvalues[0] = 3.0f;
    r.eigenvalues[1] = 1.0f;
    r.eigenvalues[2] = 0.1f;
    const std::array<double, 60> ev = explained_variance(r);
    // Each eigenvalue is widened before adding, and the shares are compared exactly, so a sum
    // formed in float could not be relied on to match.
    const double sum = 3.0 + 1.0 + double(0.1f);
    EXPECT_EQ(ev[0], 3.0 / sum);
    EXPECT_EQ(ev[2], double(0.1f) / sum);
    EXPECT_EQ(ev[59], 0.0);
    // All zero (data without variation): every share is 0, in the JSON too.
    const FileResult zero;
    // Dividing by the zero sum would give NaN, and so null in the JSON; the zero sum has to be
    // handled apart from the division.
    EXPECT_EQ(explained_variance(zero)[0], 0.0);
    EXPECT_EQ(nlohmann::json::parse(result_json(zero))["explained_variance"][0].get<double>(), 0.0);
    // A value that is not finite: no shares; the JSON says null rather than a made-up number.
    FileResult overflowed = r;
    // One infinity makes the sum infinite, and infinity over infinity is NaN.
    overflowed.eigenvalues[1] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(explained_variance(overflowed)[1]));
    EXPECT_TRUE(nlohmann::json::parse(result_json(overflowed))["explained_variance"][1].is_null());
}

TEST(ResultJson, FileNamesOfAnyBytesStayValidJson) {
    struct Case {
        std::string file, read_back;
    };
    // Each byte that is not part of valid UTF-8 becomes one U+FFFD of its own: two for the
    // overlong pair, three for the surrogate. After the lone \xe9 the point is no continuation
    // byte, so it is kept.
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"quote\"back\\slash.txt", "quote\"back\\slash.txt"},
        {"line\nbreak\r\x01.txt", "line\nbreak\r\x01.txt"},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt"},  // UTF-8 kept
        {"latin1-\xe9.txt", "latin1-\xef\xbf\xbd.txt"},                  // a stray byte: U+FFFD
        {"overlong-\xc0\xaf.txt", "overlong-\xef\xbf\xbd\xef\xbf\xbd.txt"},
        {"surrogate-\xed\xa0\x80.txt", "surrogate-\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt"},
    };
    for (const Case& c : cases) {
        FileResult r;
        r.file = c.file;
        const nlohmann::json j = nlohmann::json::parse(result_json(r));  // throws on invalid UTF-8
        EXPECT_EQ(j["file"].get<std::string>(), c.read_back);
    }
}

// --- the summary table ---

FileResult ok_result(const std::string& file, std::vector<std::string> outputs) {
    FileResult r;
    r.file = file;
    r.ok = true;
    r.beats = 16;
    // The five eigenvalues add up to 100, so each share in percent is the eigenvalue itself:
    // 50.00, 30.00, 15.00, and 95.00 for the first three together.
    r.eigenvalues[0] = 50.0f;
    r.eigenvalues[1] = 30.0f;
    r.eigenvalues[2] = 15.0f;
    r.eigenvalues[3] = 4.994f;
    r.eigenvalues[4] = 0.006f;
    r.solver_code = 0;
    r.outputs = std::move(outputs);
    return r;
}

// ok is left as FileResult sets it, and the rows expected below say "failed" for it.
FileResult failed_result(const std::string& file, const std::string& error) {
    FileResult r;
    r.file = file;
    r.error = error;
    return r;
}

TEST(Summary, HeaderAndRows) {
    EXPECT_EQ(summary_header(),
              "file,status,beats,pc1_percent,pc2_percent,pc3_percent,pc123_percent,solver_code,outputs,error\n");
    struct Case {
        FileResult r;
        const char* row;
    };
    // A field is quoted only when it holds a comma, a quote, a line feed or a carriage return, and
    // quotes inside are doubled; spaces alone do not count. Outputs share one field, joined by
    // semicolons. A failed row still has ten fields: the seven between status and error stay
    // empty.
    const Case cases[] = {
        {ok_result("study/p01.txt", {"study/p01eig.bmp", "study/p01eig.png"}),
         "study/p01.txt,ok,16,50.00,30.00,15.00,95.00,0,study/p01eig.bmp;study/p01eig.png,\n"},
        {ok_result("a,b.txt", {"a,beig.bmp"}), "\"a,b.txt\",ok,16,50.00,30.00,15.00,95.00,0,\"a,beig.bmp\",\n"},
        {ok_result("say \"hi\".txt", {}), "\"say \"\"hi\"\".txt\",ok,16,50.00,30.00,15.00,95.00,0,,\n"},
        {ok_result("two\nlines.txt", {"x"}), "\"two\nlines.txt\",ok,16,50.00,30.00,15.00,95.00,0,x,\n"},
        {ok_result("cr\r.txt", {"x"}), "\"cr\r.txt\",ok,16,50.00,30.00,15.00,95.00,0,x,\n"},
        {ok_result(" spaced .txt", {"x"}), " spaced .txt,ok,16,50.00,30.00,15.00,95.00,0,x,\n"},
        {failed_result("bad.txt", "line 3: \"x\" is not a number, unit 7"),
         "bad.txt,failed,,,,,,,,\"line 3: \"\"x\"\" is not a number, unit 7\"\n"},
        {failed_result("folder", "is a folder"), "folder,failed,,,,,,,,is a folder\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(summary_row(c.r), c.row);

    // Shares that cannot be formed leave their fields empty.
    FileResult nan = ok_result("nan.txt", {"naneig.bmp"});
    // One NaN spoils the sum and with it every share, so all four percent fields are empty, while
    // the status, the beats and the solver code are still written.
    nan.eigenvalues[0] = std::numeric_limits<float>::quiet_NaN();
    nan.solver_code = 3;
    EXPECT_EQ(summary_row(nan), "nan.txt,ok,16,,,,,3,naneig.bmp,\n");
}

TEST(Summary, TwoDecimalsRoundedFromTheShares) {
    FileResult r = ok_result("r.txt", {});
    // Cleared first, since the 15, 4.994 and 0.006 left by ok_result() would count in the sum: 2
    // would then be a share of 23, not of 3.
    r.eigenvalues = {};
    r.eigenvalues[0] = 2.0f;  // 2/3 = 66.666..% and 1/3 = 33.333..%
    r.eigenvalues[1] = 1.0f;
    EXPECT_EQ(summary_row(r), "r.txt,ok,16,66.67,33.33,0.00,100.00,0,,\n");
}

// --- the page ---

TEST(Overview, NamesAndMessagesAreEscaped) {
    const std::vector<FileResult> results = {
        ok_result("<b>&.txt", {"<b>&eig.png", "<b>&eig.json"}),
        failed_result("it's \"x\".txt", "<script>alert(1)</script> & more"),
    };
    const std::string html = overview_html(results, {"0.1", "2026-12-18 13:00 <UTC>", "png", "as the solver gives them"}, "");
    // Searched in the whole page, so the name must be escaped wherever it stands: heading, links
    // and alternative text. The time in the page's details carries markup for the same reason.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<UTC>"), std::string::npos);
    EXPECT_NE(html.find("<h2>&lt;b&gt;&amp;.txt</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h2>it&#39;s &quot;x&quot;.txt</h2>"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"error\">&lt;script&gt;alert(1)&lt;/script&gt; &amp; more</p>"), std::string::npos);
    // In a link the name is percent-encoded first, then escaped for the attribute.
    EXPECT_NE(html.find("src=\"%3Cb%3E%26eig.png\""), std::string::npos) << html;
    EXPECT_NE(html.find("href=\"%3Cb%3E%26eig.json\""), std::string::npos);
    EXPECT_NE(html.find("alt=\"Loading maps of components 1 to 3, &lt;b&gt;&amp;.txt\""), std::string::npos);
}

TEST(Overview, OneCardPerInputInOrderAndNothingFetched) {
    // Four good files and a failed one in fourth place. The svg stands between bmp and png in each
    // list, so a page that simply showed the first or the last output would fail.
    std::vector<FileResult> results;
    for (int k = 0; k < 5; ++k)
        results.push_back(k == 3 ? failed_result("f3.txt", "file ends too early")
                                 : ok_result("f" + std::to_string(k) + ".txt",
                                             {"out/f" + std::to_string(k) + "eig.bmp", "out/f" + std::to_string(k) + "eig.svg",
                                              "out/f" + std::to_string(k) + "eig.png"}));
    const std::string html = overview_html(results, {"0.1", "now", "svg", "as the solver gives them"}, "out");
    std::size_t at = 0, cards = 0;
    for (int k = 0; k < 5; ++k) {
        // The class is matched without its closing quote, so a card may carry further class names.
        const std::size_t card = html.find("<article class=\"card", at);
        ASSERT_NE(card, std::string::npos);
        ++cards;
        const std::string name = "<h2>f" + std::to_string(k) + ".txt</h2>";
        // The first heading after the card's start must be this input's, which ties the order of
        // the cards to the order of the results.
        EXPECT_EQ(html.compare(html.find("<h2>", card), name.size(), name), 0) << name;
        at = card + 1;
    }
    // No article is left after the fifth card, so there are no more cards than inputs.
    EXPECT_EQ(html.find("<article", at), std::string::npos);
    EXPECT_EQ(cards, 5u);
    EXPECT_NE(html.find("<span class=\"count\">5 files</span>, <span class=\"failures\">1 failed</span>"),
              std::string::npos);
    // The svg chart shows, by a link relative to the page's folder; every output is linked.
    EXPECT_NE(html.find("<img src=\"f0eig.svg\""), std::string::npos);
    EXPECT_EQ(html.find("<img src=\"f0eig.png\""), std::string::npos);
    EXPECT_NE(html.find("<a href=\"f0eig.bmp\">BMP</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"f0eig.png\">PNG</a>"), std::string::npos);
    // Ten bars per scree plot, one per ok card.
    std::size_t bars = 0;
    for (std::size_t p = html.find("<rect"); p != std::string::npos; p = html.find("<rect", p + 1)) ++bars;
    // Four good cards with ten bars each. The failed card draws none, and no other part of the
    // page may use a rect, or this count changes.
    EXPECT_EQ(bars, 40u);
    // A static page: no script, nothing from the network, no external style or font.
    for (const char* banned : {"<script", "http:", "https:", "//", "<link", "@import", "url(", "<iframe", "onload=",
                               "onerror="})
        EXPECT_EQ(html.find(banned), std::string::npos) << banned;
    EXPECT_NE(html.find("@media print"), std::string::npos);
    EXPECT_NE(html.find("size: A4"), std::string::npos);
}

TEST(Overview, RelativeUrls) {
    struct Case {
        const char* path;
        const char* page_dir;
        const char* url;
    };
    // Both sides are normalised before they are compared: "./a/./b/../p.png" is a/p.png, which
    // from a is p.png. Each folder of the page's path that is not shared becomes one "..", so
    // deeper/still gives two. Slashes stay, while a space, #, ?, %, a colon and each byte beyond
    // ASCII are percent-encoded.
    const Case cases[] = {
        {"charts/p01eig.png", "charts", "p01eig.png"},
        {"charts/p01eig.png", "charts/", "p01eig.png"},
        {"study/p01eig.png", "charts", "../study/p01eig.png"},
        {"p01eig.png", "", "p01eig.png"},
        {"p01eig.png", ".", "p01eig.png"},
        {"./a/./b/../p.png", "a", "p.png"},
        {"/data/x/p 1#2?3%.png", "/data/y", "../x/p%201%232%3F3%25.png"},
        {"/data/x/p.png", "/data/x/deeper/still", "../../p.png"},
        {"a:b.png", "", "a%3Ab.png"},  // not a scheme
        {"\xe6\x97\xa5.png", "", "%E6%97%A5.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::relative_url(c.path, c.page_dir), c.url) << c.path << " from " << c.page_dir;
}

}  // namespace
