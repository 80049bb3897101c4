// results.cpp - the JSON, CSV and HTML texts of a batch's results.
#include "results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <type_traits>

#include "cli.h"
#include "platform.h"

namespace detail {

std::string valid_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        std::size_t len = 0;
        std::uint32_t cp = 0, min = 0;
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1Fu, min = 0x80;
        else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0Fu, min = 0x800;
        else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07u, min = 0x10000;
        bool good = len > 0 && i + len <= n;
        for (std::size_t k = 1; good && k < len; ++k) {
            good = (p[i + k] & 0xC0) == 0x80;
            cp = cp << 6 | (p[i + k] & 0x3Fu);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        good = good && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (good) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for the one byte; decoding resumes after it
            ++i;
        }
    }
    return out;
}

std::string html_escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : valid_utf8(s)) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += ch;
        }
    }
    return out;
}

// s with each byte other than A-Z a-z 0-9 - . _ ~ / percent-encoded.
static std::string url_encoded(std::string_view s) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (const char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~' || b == '/') {
            out += ch;
        } else {  // ':' too, so that a first segment never reads as a scheme
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string file_url(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return "file:///" + std::string(path.substr(0, 2)) + url_encoded(path.substr(2));
    if (path.substr(0, 2) == "//") return "file:" + url_encoded(path);
    return "file://" + std::string(path.substr(0, 1) == "/" ? "" : "/") + url_encoded(path);
}

std::string relative_url(const std::string& path, const std::string& page_dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::absolute(kit::platform::filesystem_path(path), ec).lexically_normal();
    const fs::path base =
        fs::absolute(kit::platform::filesystem_path(page_dir.empty() ? "." : page_dir), ec).lexically_normal();
    const fs::path rel = target.lexically_relative(base);
    // No relative way (another drive, another share): the file's own URL.
    if (rel.empty()) return file_url(kit::platform::generic_path_string(target));
    return url_encoded(kit::platform::generic_path_string(rel));
}

template <typename T>
static std::string shortest(T x) {
    if (!std::isfinite(x)) return "null";
    char buf[64];
    // std::to_chars without a format gives the shortest text that reads back
    // as exactly x in x's own type: 0.1f is "0.1", not 0.100000001.
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    std::string s(buf, res.ptr);
    // Written as a JSON number with a fraction, so every reader takes it for
    // a float: "-0" would read as the integer 0 and lose its sign.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}
std::string json_number(float x) { return shortest(x); }
std::string json_number(double x) { return shortest(x); }

}  // namespace detail

namespace {

using detail::html_escape;
using detail::json_number;

// s as a JSON string, quotes included.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const char ch : detail::valid_utf8(s)) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(ch)));
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

template <typename Array>
std::string json_array(const Array& a) {
    std::string out = "[";
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (k > 0) out += ", ";
        if constexpr (std::is_floating_point_v<typename Array::value_type>) {
            out += json_number(a[k]);
        } else {
            out += std::to_string(a[k]);
        }
    }
    return out + "]";
}

template <typename Array3>
std::string json_array3(const Array3& a) {
    std::string out = "[\n    ";
    for (std::size_t m = 0; m < a.size(); ++m) {
        if (m > 0) out += ",\n    ";
        out += json_array(a[m]);
    }
    return out + "\n  ]";
}

// A CSV text field (a name, a path, a message; never a number), quoted
// when it holds a comma, a quote, CR or LF. A text that a spreadsheet would
// take for a formula (one that starts with = + - @, a tab or CR) gets an
// apostrophe before it, which the spreadsheet shows as text.
std::string csv_field(const std::string& text) {
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    const std::string s = formula ? "'" + text : text;
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char ch : s) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

}  // namespace

std::string fixed2(double x) {
    if (!std::isfinite(x)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    return buf;
}

namespace {

// The extension of path after its last '.', in lower case ("" when none).
std::string extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (char& ch : e)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return e;
}

std::string upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return s;
}

// The page's style: cards in as many columns as fit (one on a narrow
// window), two to a row on an A4 page. A card far from the window is laid
// out by its estimated size until it comes near, so that a page of
// thousands of cards is ready in seconds.
constexpr std::string_view kStyle = R"(
:root { font-family: "Liberation Sans", Arial, Helvetica, sans-serif; color: #1a1a1a; background: #f3f3f3; }
body { margin: 1rem; }
header { margin-bottom: 1rem; }
h1 { font-size: 1.4rem; margin: 0 0 .3rem; }
header p { margin: 0; color: #444; }
.cards { display: grid; align-items: start; grid-template-columns: repeat(auto-fill, minmax(min(100%, 26rem), 1fr)); gap: 1rem; }
.card { background: #fff; border: 1px solid #c8c8c8; border-radius: 4px; padding: .75rem; min-width: 0; overflow-wrap: anywhere; }
.card { content-visibility: auto; contain-intrinsic-size: auto 44rem; }
.card h2 { font-size: 1rem; margin: 0 0 .5rem; font-family: "Liberation Mono", monospace; }
.card img { display: block; width: 100%; height: auto; border: 1px solid #e0e0e0; }
.card.failed { border-color: #b3261e; background: #fff5f4; }
.card .error { color: #8c1d18; white-space: pre-wrap; margin: .25rem 0; }
.card .note { color: #5c4400; background: #fff8e1; border-left: 3px solid #b08800; padding: .2rem .5rem; margin: .25rem 0; }
.facts { display: flex; flex-wrap: wrap; gap: .75rem; align-items: flex-end; margin-top: .5rem; }
.numbers { display: grid; grid-template-columns: auto auto; gap: .1rem .75rem; margin: 0; }
.numbers dt { color: #555; }
.numbers dd { margin: 0; text-align: right; font-variant-numeric: tabular-nums; }
.scree { margin: 0; }
.scree svg { display: block; width: 13rem; height: auto; }
.scree figcaption { font-size: .75rem; color: #555; }
.links { margin: .5rem 0 0; }
.links a { margin-right: .75rem; }
.study { overflow-x: auto; margin-bottom: 1rem; }
.study table { border-collapse: collapse; background: #fff; font-size: .85rem; font-variant-numeric: tabular-nums; }
.study th, .study td { border: 1px solid #c8c8c8; padding: .15rem .5rem; text-align: right; vertical-align: top; }
.study th:first-child, .study td:first-child, .study td.message, .study th.message { text-align: left; }
.study td:first-child { font-family: "Liberation Mono", monospace; overflow-wrap: anywhere; }
.study tr.failed td { background: #fff5f4; color: #8c1d18; }
.legend { background: #fff; border: 1px solid #c8c8c8; border-radius: 4px; padding: .5rem .75rem; margin-bottom: 1rem; }
.legend h2 { font-size: 1rem; margin: 0 0 .3rem; }
.legend ul { margin: 0; padding-left: 1.2rem; }
.scores { margin: .5rem 0 0; }
.scores svg { display: block; width: 100%; max-width: 30rem; height: auto; }
.scores figcaption { font-size: .75rem; color: #555; }
.pc1 { color: #1f5fa8; } .pc2 { color: #a84b00; } .pc3 { color: #2e7d32; }
@media print {
  @page { size: A4; margin: 12mm; }
  :root { background: #fff; font-size: 9pt; }
  .scree svg { width: 11rem; }
  body { margin: 0; }
  .cards { grid-template-columns: 1fr 1fr; gap: 5mm; }
  .card { break-inside: avoid; page-break-inside: avoid; border-color: #999; content-visibility: visible; }
  .study, .legend { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
)";

// The shares of e's first ten eigenvalues, as explained_variance() gives them.
std::array<double, 10> first_shares(const StudyEntry& e) {
    std::array<double, 10> share{};
    if (e.eigenvalue_sum == 0) return share;
    for (std::size_t k = 0; k < share.size(); ++k) share[k] = double(e.eigenvalues[k]) / e.eigenvalue_sum;
    return share;
}

// The top of the scree plots' one scale: the largest share of the first ten
// eigenvalues of any file that is ok, rounded up to a tenth (at least 0.1);
// shares that are not finite do not count.
double scree_top(const std::vector<StudyEntry>& entries) {
    double top = 0;
    for (const StudyEntry& e : entries) {
        if (!e.ok) continue;
        const std::array<double, 10> share = first_shares(e);
        for (int k = 0; k < 10; ++k)
            if (std::isfinite(share[std::size_t(k)])) top = std::max(top, share[std::size_t(k)]);
    }
    return std::max(0.1, std::ceil(top * 10.0 - 1e-9) / 10.0);
}

// The first ten eigenvalues' shares of the total as a bar chart, 0 to top
// (scree_top: the same for every card); shares that are not finite or below
// zero draw no bar.
std::string scree_svg(const std::array<double, 10>& share, double top) {
    // Plot area: x 30..200, y 8..88 in a 204 x 104 view box.
    const double x0 = 30, y0 = 8, w = 170, h = 80, step = w / 10;
    std::string s;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg viewBox=\"0 0 204 104\" width=\"204\" height=\"104\" role=\"img\" "
                  "aria-label=\"scree plot of the first ten eigenvalues\">");
    s += buf;
    std::snprintf(buf, sizeof buf,
                  "<path d=\"M%g %gV%gH%g\" fill=\"none\" stroke=\"#555\" stroke-width=\"1\"/>", x0, y0, y0 + h, x0 + w);
    s += buf;
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%g\" y=\"%g\" font-size=\"9\" text-anchor=\"end\">%.0f%%</text>"
                  "<text x=\"%g\" y=\"%g\" font-size=\"9\" text-anchor=\"end\">0</text>",
                  x0 - 3, y0 + 6, top * 100.0, x0 - 3, y0 + h);
    s += buf;
    for (int k = 0; k < 10; ++k) {
        const double v = share[std::size_t(k)];
        const double bh = std::isfinite(v) && v > 0 ? std::min(1.0, v / top) * h : 0;
        const double x = x0 + step * k + 2;
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#3b6ea8\">"
                      "<title>PC%d: %s %%</title></rect>",
                      x, y0 + h - bh, step - 4, bh, k + 1, fixed2(v * 100.0).c_str());
        s += buf;
        std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%g\" font-size=\"9\" text-anchor=\"middle\">%d</text>",
                      x + (step - 4) / 2, y0 + h + 11, k + 1);
        s += buf;
    }
    return s + "</svg>";
}

}  // namespace

namespace detail {

std::vector<std::size_t> plotted_beats(const std::vector<float>& v, std::size_t most) {
    std::vector<std::size_t> at;
    const std::size_t n = v.size();
    if (n <= most) {
        for (std::size_t b = 0; b < n; ++b)
            if (std::isfinite(v[b])) at.push_back(b);
        return at;
    }
    const std::size_t buckets = std::max<std::size_t>(1, most / 2);
    for (std::size_t k = 0; k < buckets; ++k) {
        const std::size_t first = k * n / buckets, end = (k + 1) * n / buckets;
        std::size_t lo = end, hi = end;
        for (std::size_t b = first; b < end; ++b) {
            if (!std::isfinite(v[b])) continue;
            if (lo == end || v[b] < v[lo]) lo = b;
            if (hi == end || v[b] > v[hi]) hi = b;
        }
        if (lo == end) continue;
        at.push_back(std::min(lo, hi));
        if (hi != lo) at.push_back(std::max(lo, hi));
    }
    return at;
}

}  // namespace detail

namespace {

// The three components' scores over the beats as one plot, a line each
// (at most 200 points: detail::plotted_beats), on a scale from the smallest
// to the largest score of the three; "" when there are no scores.
std::string scores_svg(const std::array<std::vector<float>, 3>& scores) {
    std::size_t n = 0;
    double lo = 0, hi = 0;
    bool any = false;
    for (const std::vector<float>& line : scores) {
        n = std::max(n, line.size());
        for (const float x : line) {
            if (!std::isfinite(x)) continue;
            lo = any ? std::min(lo, double(x)) : double(x);
            hi = any ? std::max(hi, double(x)) : double(x);
            any = true;
        }
    }
    if (!any) return "";
    if (hi == lo) lo -= 1, hi += 1;  // a flat line in the middle
    // Plot area: x 44..316, y 6..86 in a 320 x 104 view box.
    const double x0 = 44, y0 = 6, w = 272, h = 80;
    const auto x_of = [&](std::size_t b) { return x0 + (n > 1 ? w * double(b) / double(n - 1) : w / 2); };
    const auto y_of = [&](double v) { return y0 + h * (hi - v) / (hi - lo); };
    std::string s;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<svg viewBox=\"0 0 320 104\" width=\"320\" height=\"104\" role=\"img\" "
                  "aria-label=\"scores of components 1 to 3 over %zu beats\">",
                  n);
    s += buf;
    std::snprintf(buf, sizeof buf, "<path d=\"M%g %gV%gH%g\" fill=\"none\" stroke=\"#555\" stroke-width=\"1\"/>", x0,
                  y0, y0 + h, x0 + w);
    s += buf;
    if (lo < 0 && hi > 0) {
        std::snprintf(buf, sizeof buf,
                      "<path d=\"M%g %.1fH%g\" fill=\"none\" stroke=\"#999\" stroke-width=\"0.5\" "
                      "stroke-dasharray=\"2 2\"/>",
                      x0, y_of(0), x0 + w);
        s += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%g\" y=\"%g\" font-size=\"9\" text-anchor=\"end\">%.4g</text>"
                  "<text x=\"%g\" y=\"%g\" font-size=\"9\" text-anchor=\"end\">%.4g</text>"
                  "<text x=\"%g\" y=\"%g\" font-size=\"9\" text-anchor=\"start\">1</text>"
                  "<text x=\"%g\" y=\"%g\" font-size=\"9\" text-anchor=\"end\">%zu</text>",
                  x0 - 3, y0 + 6, hi, x0 - 3, y0 + h, lo, x0, y0 + h + 11, x0 + w, y0 + h + 11, n);
    s += buf;
    static constexpr const char* kColour[3] = {"#1f5fa8", "#a84b00", "#2e7d32"};
    for (std::size_t j = 0; j < 3; ++j) {
        const std::vector<std::size_t> at = detail::plotted_beats(scores[j]);
        if (at.empty()) continue;
        s += "<polyline class=\"pc" + std::to_string(j + 1) + "\" fill=\"none\" stroke=\"" + kColour[j] +
             "\" stroke-width=\"1\" points=\"";
        for (std::size_t k = 0; k < at.size(); ++k) {
            std::snprintf(buf, sizeof buf, "%s%.1f,%.1f", k > 0 ? " " : "", x_of(at[k]), y_of(double(scores[j][at[k]])));
            s += buf;
        }
        s += "\"/>";
    }
    return s + "</svg>";
}

// The id of the card of the index-th file (from 0), the table's link target.
std::string card_id(std::size_t index) { return "file-" + std::to_string(index + 1); }

// The card of r without its scree plot, which goes at scree_at (npos: none).
std::string card(const FileResult& r, std::size_t index, const OverviewInfo& info, const std::string& page_dir,
                 std::size_t& scree_at) {
    scree_at = std::string::npos;
    const std::string name = html_escape(r.file);
    std::string s = r.ok ? "<article class=\"card ok\">\n" : "<article class=\"card failed\">\n";
    // The table's link leads here, to the top of the card.
    s += "<span id=\"" + card_id(index) + "\"></span><h2>" + name + "</h2>\n";
    if (!r.ok) {
        s += "<p class=\"error\">" + html_escape(r.error) + "</p>\n";
        // Outputs a failed file keeps (results not meaningful) are shown
        // and linked beside its message, without numbers.
        if (r.outputs.empty()) return s + "</article>\n";
    }
    const auto chart = std::find_if(r.outputs.begin(), r.outputs.end(),
                                    [&](const std::string& o) { return extension(o) == info.chart_format; });
    if (chart != r.outputs.end()) {
        const std::string url = html_escape(detail::relative_url(*chart, page_dir));
        // The chart's own size, so the page is laid out before the image
        // loads; loaded only when it comes near the window, so that a page of
        // thousands of cards opens at once. The link shows it at full size.
        s += "<a href=\"" + url + "\"><img src=\"" + url +
             "\" width=\"991\" height=\"621\" loading=\"lazy\" decoding=\"async\" "
             "alt=\"Loading maps of components 1 to 3, " +
             name + "\"></a>\n";
    }
    if (r.ok && !r.note.empty()) s += "<p class=\"note\">" + html_escape(r.note) + "</p>\n";
    if (r.ok) {
        const std::array<double, 60> ev = explained_variance(r);
        s += "<div class=\"facts\">\n<dl class=\"numbers\">\n";
        s += "<dt>beats</dt><dd>" + std::to_string(r.beats) + "</dd>\n";
        for (int k = 0; k < 3; ++k)
            s += "<dt>PC" + std::to_string(k + 1) + "</dt><dd>" + fixed2(ev[std::size_t(k)] * 100.0) + " %</dd>\n";
        s += "<dt>PC1&#8211;3</dt><dd>" + fixed2((ev[0] + ev[1] + ev[2]) * 100.0) + " %</dd>\n";
        s += "</dl>\n<figure class=\"scree\">";
        scree_at = s.size();
        s += "<figcaption>eigenvalues 1&#8211;10, share of the total</figcaption></figure>\n</div>\n";
        const std::string plot = scores_svg(r.scores);
        if (!plot.empty())
            s += "<figure class=\"scores\">" + plot +
                 "<figcaption>scores over the beats: <span class=\"pc1\">PC1</span>, <span class=\"pc2\">PC2</span>, "
                 "<span class=\"pc3\">PC3</span></figcaption></figure>\n";
    }
    if (!r.outputs.empty()) {
        s += "<p class=\"links\">";
        for (const std::string& o : r.outputs) {
            s += "<a href=\"" + html_escape(detail::relative_url(o, page_dir)) + "\">" + html_escape(upper(extension(o))) +
                 "</a>";
        }
        s += "</p>\n";
    }
    return s + "</article>\n";
}

// The study's table: a row per file in the order given, its name linking
// to its card; the numbers as the summary has them (summary_row).
bool study_table(const std::vector<StudyEntry>& results, const std::function<bool(std::string_view)>& put) {
    std::string s = "<section class=\"study\">\n<table>\n<thead><tr><th>file</th><th>status</th><th>beats</th>"
                    "<th>PC1 %</th><th>PC2 %</th><th>PC3 %</th><th>PC1&#8211;3 %</th><th>solver code</th>"
                    "<th class=\"message\">message</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!put(s)) return false;
        s.clear();
        const StudyEntry& r = results[i];
        s += std::string(r.ok ? "<tr class=\"ok\">" : "<tr class=\"failed\">") + "<td><a href=\"#" + card_id(i) +
             "\">" + html_escape(r.file) + "</a></td><td>" + (r.ok ? "ok" : "failed") + "</td>";
        // A failed file that keeps its outputs has its beats and solver
        // code, which tell why; no percentages.
        const bool counted = r.ok || r.outputs > 0;
        s += "<td>" + (counted ? std::to_string(r.beats) : std::string()) + "</td>";
        if (r.ok) {
            const std::array<double, 10> ev = first_shares(r);
            for (std::size_t k = 0; k < 3; ++k) s += "<td>" + fixed2(ev[k] * 100.0) + "</td>";
            s += "<td>" + fixed2((ev[0] + ev[1] + ev[2]) * 100.0) + "</td>";
        } else {
            s += "<td></td><td></td><td></td><td></td>";
        }
        s += "<td>" + (counted ? std::to_string(r.solver_code) : std::string()) + "</td><td class=\"message\">" +
             html_escape(r.error) + "</td></tr>\n";
    }
    return put(s + "</tbody>\n</table>\n</section>\n");
}

// How to read the cards, once for the page; the score plots are explained
// when there are any (with_scores).
std::string legend(double scree_scale, bool with_scores, const OverviewInfo& info) {
    char top[32];
    std::snprintf(top, sizeof top, "%.0f", scree_scale * 100.0);
    return "<section class=\"legend\">\n<h2>Reading the charts</h2>\n<ul>\n"
           "<li>Each chart holds the loading maps of components 1 to 3. The positions a to j run clockwise from the "
           "left; the rings of a position are its kept channels, from the inside out.</li>\n"
           "<li>Contours are drawn every 0.1 of loading; the blue numbers are the loading &#215; 100, truncated "
           "toward zero.</li>\n"
           "<li>Signs of the components: " +
           html_escape(info.signs) +
           ".</li>\n"
           "<li>The scree plots share one scale, 0 to " +
           std::string(top) + " % of the total." +
           (with_scores ? " The score plots show each beat's score on components 1 to 3 (at most 200 points a "
                          "line, the smallest and largest score of each stretch of beats kept)."
                        : "") +
           "</li>\n</ul>\n</section>\n";
}

}  // namespace

std::array<double, 60> explained_variance(const FileResult& r) {
    double sum = 0;
    for (const float e : r.eigenvalues) sum += double(e);
    std::array<double, 60> share{};
    // Data without variation: every eigenvalue and the total are 0, and so
    // is each share (not 0/0), as every loading of its maps is 0.
    if (sum == 0) return share;
    for (std::size_t k = 0; k < share.size(); ++k) share[k] = double(r.eigenvalues[k]) / sum;
    return share;
}

std::string result_json(const FileResult& r) {
    std::string s = "{\n";
    s += "  \"file\": " + json_string(r.file) + ",\n";
    s += "  \"beats\": " + std::to_string(r.beats) + ",\n";
    s += "  \"kept_channels\": " + json_array(r.kept_channels) + ",\n";
    s += "  \"channel_means\": " + json_array(r.channel_means) + ",\n";
    s += "  \"channel_variances\": " + json_array(r.channel_variances) + ",\n";
    s += "  \"eigenvalues\": " + json_array(r.eigenvalues) + ",\n";
    s += "  \"explained_variance\": " + json_array(explained_variance(r)) + ",\n";
    s += "  \"solver_code\": " + std::to_string(r.solver_code) + ",\n";
    s += "  \"loadings\": " + json_array3(r.loadings) + ",\n";
    s += "  \"map_values\": " + json_array3(r.map_values) + ",\n";
    // The program that wrote it, as --version names it ("dezadari X.Y").
    std::string version = version_text();
    if (!version.empty() && version.back() == '\n') version.pop_back();
    s += "  \"version\": " + json_string(version) + ",\n";
    s += "  \"signs\": " + json_array(r.signs) + ",\n";
    s += "  \"scores\": " + json_array3(r.scores) + "\n";
    return s + "}\n";
}

std::string summary_header() {
    return "file,status,beats,pc1_percent,pc2_percent,pc3_percent,pc123_percent,solver_code,outputs,error\n";
}

std::string summary_row(const FileResult& r) {
    std::string s = csv_field(r.file) + (r.ok ? ",ok," : ",failed,");
    std::string outputs;
    for (const std::string& o : r.outputs) outputs += (outputs.empty() ? "" : ";") + o;
    if (r.ok) {
        const std::array<double, 60> ev = explained_variance(r);
        s += std::to_string(r.beats) + "," + fixed2(ev[0] * 100.0) + "," + fixed2(ev[1] * 100.0) + "," +
             fixed2(ev[2] * 100.0) + "," + fixed2((ev[0] + ev[1] + ev[2]) * 100.0) + "," +
             std::to_string(r.solver_code) + "," + csv_field(outputs) + ",";
    } else if (!r.outputs.empty()) {
        // Its run ended with results that are not meaningful, kept: the
        // beats and the solver code that tell why, no percentages.
        s += std::to_string(r.beats) + ",,,,," + std::to_string(r.solver_code) + "," + csv_field(outputs) + ",";
    } else {
        s += ",,,,,," + csv_field(outputs) + ",";
    }
    return s + csv_field(r.error) + "\n";
}

namespace {

// x in the fewest digits that read back as x, a plain CSV number; "" when
// x is not finite (a missing value to pandas and R).
std::string csv_number(float x) {
    if (!std::isfinite(x)) return "";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string loadings_header() { return "file,component,channel,position,ring,loading,map_value\n"; }

std::string loadings_rows(const FileResult& r) {
    if (!r.ok) return {};
    const std::string file = csv_field(r.file);
    std::string s;
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t k = 0; k < 60; ++k) {
            // Kept channel k + 1 sits at angular position k / 6 + 1 (a..j), ring k % 6 + 1.
            s += file + "," + std::to_string(j + 1) + "," + std::to_string(r.kept_channels[k]) + "," +
                 char('a' + k / 6) + "," + std::to_string(k % 6 + 1) + "," + csv_number(r.loadings[j][k]) + "," +
                 std::to_string(r.map_values[j][k]) + "\n";
        }
    }
    return s;
}

std::string scores_header() { return "file,beat,score1,score2,score3\n"; }

std::string scores_rows(const FileResult& r) {
    const std::size_t beats = r.beats > 0 ? std::size_t(r.beats) : 0;
    if (!r.ok || beats == 0) return {};
    for (const std::vector<float>& component : r.scores)
        if (component.size() != beats) return {};
    const std::string file = csv_field(r.file);
    std::string s;
    for (std::size_t b = 0; b < beats; ++b) {
        s += file + "," + std::to_string(b + 1) + "," + csv_number(r.scores[0][b]) + "," + csv_number(r.scores[1][b]) +
             "," + csv_number(r.scores[2][b]) + "\n";
    }
    return s;
}

StudyEntry study_entry(const FileResult& r) {
    StudyEntry e;
    e.file = r.file;
    e.ok = r.ok;
    e.error = r.error;
    e.note = r.note;
    e.beats = r.beats;
    e.solver_code = r.solver_code;
    std::copy_n(r.eigenvalues.begin(), e.eigenvalues.size(), e.eigenvalues.begin());
    for (const float x : r.eigenvalues) e.eigenvalue_sum += double(x);
    e.scores = std::any_of(r.scores.begin(), r.scores.end(), [](const auto& v) { return !v.empty(); });
    e.outputs = r.outputs.size();
    return e;
}

double overview_scale(const std::vector<StudyEntry>& entries) { return scree_top(entries); }

std::string overview_head(const std::vector<StudyEntry>& entries, const OverviewInfo& info) {
    std::string s;
    write_overview_head(entries, info, [&](std::string_view piece) {
        s += piece;
        return true;
    });
    return s;
}

bool write_overview_head(const std::vector<StudyEntry>& entries, const OverviewInfo& info,
                         const std::function<bool(std::string_view)>& put) {
    const auto failed = std::count_if(entries.begin(), entries.end(), [](const StudyEntry& e) { return !e.ok; });
    const std::string files = std::to_string(entries.size()) + (entries.size() == 1 ? " file" : " files");
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<title>dezadari: " + files + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    s += "<header>\n<h1>dezadari: " + files + "</h1>\n<p><span class=\"count\">" + files + "</span>, " +
         "<span class=\"failures\">" + std::to_string(failed) + " failed</span> &#183; generated " +
         html_escape(info.generated_at) + " &#183; dezadari " + html_escape(info.version) + "</p>\n</header>\n";
    const bool with_scores =
        std::any_of(entries.begin(), entries.end(), [](const StudyEntry& e) { return e.ok && e.scores; });
    return put(s) && study_table(entries, put) &&
           put(legend(scree_top(entries), with_scores, info) + "<main class=\"cards\">\n");
}

std::string overview_card(const FileResult& r, std::size_t index, const OverviewInfo& info,
                          const std::string& page_dir, std::size_t& scree_at) {
    return card(r, index, info, page_dir, scree_at);
}

std::string overview_scree(const StudyEntry& e, double scale) { return scree_svg(first_shares(e), scale); }

std::string_view overview_foot() { return "</main>\n</body>\n</html>\n"; }

std::string overview_html(const std::vector<FileResult>& results, const OverviewInfo& info,
                          const std::string& page_dir) {
    std::vector<StudyEntry> entries;
    entries.reserve(results.size());
    for (const FileResult& r : results) entries.push_back(study_entry(r));
    const double scale = overview_scale(entries);
    std::string s = overview_head(entries, info);
    for (std::size_t i = 0; i < results.size(); ++i) {
        std::size_t at = 0;
        std::string c = overview_card(results[i], i, info, page_dir, at);
        if (at != std::string::npos) c.insert(at, overview_scree(entries[i], scale));
        s += c;
    }
    return s += overview_foot();
}
