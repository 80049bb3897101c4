// svg.cpp - the recording chart and the SVG writer (see svg.h).
//
// The document is one string built in drawing order and written at once:
//
//   <?xml ...?><svg width height viewBox xml:space="preserve">
//   <rect .../>                                 the last clear's colour
//   <path stroke="#000" d="M210.5 250.5h4l3 2 ..."/>   a run of strokes of one colour
//   <g font-family=... font-size=... fill=...>  a run of texts of one font and colour
//   <text transform="translate(x y)scale(s 1)" textLength=...>..</text>
//
// A text's blanks at either end are not part of its element but an offset of
// its position (see below), so blanks show nothing in any renderer; blanks
// inside a text are kept (xml:space).
//   </g>
//
// Numbers are integers or halves (line ends at pixel centres) except the font
// size and the horizontal scale, written with a fixed number of decimals by
// std::to_chars, which does not depend on the locale: the same recording gives
// the same bytes.
#include "svg.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "platform.h"
#include "utf8.h"

namespace kit {

namespace {

Pixel add(Pixel origin, std::int16_t x, std::int16_t y) { return {origin.x + x, origin.y + y}; }

}  // namespace

SvgRecorder::SvgRecorder(ChartOps& target) : target_(target) {
    // Each set returns the previous value, which is set again at once.
    const Point16 o = target_.set_origin(0, 0);
    target_.set_origin(o.x, o.y);
    origin_ = {o.x, o.y};
    const Point16 p = target_.move_to(0, 0);
    target_.move_to(p.x, p.y);
    pos_ = add(origin_, p.x, p.y);
    color_ = std::uint32_t(target_.set_color(0)) & 0xFFFFFFu;
    target_.set_color(std::int32_t(color_));
    background_ = std::uint32_t(target_.set_background(0)) & 0xFFFFFFu;
    target_.set_background(std::int32_t(background_));
}

std::int32_t SvgRecorder::set_background(std::int32_t rgb) {
    background_ = std::uint32_t(rgb) & 0xFFFFFFu;
    return target_.set_background(rgb);
}

void SvgRecorder::clear() {
    target_.clear();
    // Everything drawn so far is painted over.
    rec_.items.clear();
    rec_.background = background_;
}

std::int32_t SvgRecorder::set_color(std::int32_t rgb) {
    color_ = std::uint32_t(rgb) & 0xFFFFFFu;
    return target_.set_color(rgb);
}

std::int16_t SvgRecorder::init_fonts() { return target_.init_fonts(); }

std::int16_t SvgRecorder::select_font(std::string_view options) {
    const std::int16_t result = target_.select_font(options);
    if (result >= 0) {
        // The surface took the request; on failure its previous font stays, and so does ours.
        if (auto request = detail::parse_font_options(options)) font_ = std::move(*request);
    }
    return result;
}

Point16 SvgRecorder::move_to(std::int16_t x, std::int16_t y) {
    pos_ = add(origin_, x, y);
    return target_.move_to(x, y);
}

std::int16_t SvgRecorder::line_to(std::int16_t x, std::int16_t y) {
    const Pixel to = add(origin_, x, y);
    auto* last = rec_.items.empty() ? nullptr : std::get_if<Recording::Stroke>(&rec_.items.back());
    if (last != nullptr && last->rgb == color_ && last->points.back() == pos_) {
        // The pen is still down where the last stroke ended: one polyline. A
        // line from the pen to itself paints a pixel the stroke already has.
        if (to != pos_) last->points.push_back(to);
    } else {
        rec_.items.push_back(Recording::Stroke{color_, {pos_, to}});
    }
    pos_ = to;
    return target_.line_to(x, y);
}

void SvgRecorder::draw_text(std::string_view text) {
    target_.draw_text(text);
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // The characters the surface drew: decoded as it decodes them.
    record_text(platform::text_characters(text));
}

void SvgRecorder::draw_characters(std::u32string_view text) {
    target_.draw_characters(text);
    if (const auto nul = text.find(U'\0'); nul != std::u32string_view::npos) text = text.substr(0, nul);
    record_text(std::u32string(text));
}

void SvgRecorder::record_text(std::u32string text) {
    // Where the surface left the position: moving there again returns it.
    const Point16 p = target_.move_to(0, 0);
    target_.move_to(p.x, p.y);
    const Pixel after = add(origin_, p.x, p.y);
    if (font_ && !text.empty())
        rec_.items.push_back(Recording::Text{pos_, after.x - pos_.x, color_, *font_, std::move(text)});
    pos_ = after;
}

Point16 SvgRecorder::set_origin(std::int16_t x, std::int16_t y) {
    origin_ = {x, y};
    return target_.set_origin(x, y);
}

std::int16_t SvgRecorder::save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                     std::int32_t y2) {
    // The rectangle as the chart window takes it: both corners, either way round.
    rec_.saved = detail::Rect{std::int64_t(origin_.x) + std::min(x1, x2), std::int64_t(origin_.y) + std::min(y1, y2),
                              std::int64_t(origin_.x) + std::max(x1, x2), std::int64_t(origin_.y) + std::max(y1, y2)};
    return target_.save_image(name, x1, y1, x2, y2);
}

// ---------------------------------------------------------------- the document

namespace {

class Doc {
public:
    std::string s;

    Doc& operator<<(std::string_view t) {
        s.append(t);
        return *this;
    }
    Doc& num(std::int64_t v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        s.append(buf, r.ptr);
        return *this;
    }
    // v + 0.5: the centre of pixel v.
    Doc& centre(std::int64_t v) {
        if (v < 0) {
            s += '-';
            num(-v - 1);
        } else {
            num(v);
        }
        s += ".5";
        return *this;
    }
    // v with at most `decimals` decimals, trailing zeros dropped.
    Doc& fixed(double v, int decimals) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        std::string_view t(buf, std::size_t(r.ptr - buf));
        if (t.find('.') != std::string_view::npos) {
            while (t.back() == '0') t.remove_suffix(1);
            if (t.back() == '.') t.remove_suffix(1);
        }
        s.append(t);
        return *this;
    }
    // #rgb where each byte repeats its nibble, else #rrggbb.
    Doc& colour(std::uint32_t bgr) {
        const std::uint32_t c[3] = {bgr & 0xFFu, bgr >> 8 & 0xFFu, bgr >> 16 & 0xFFu};
        static constexpr char hex[] = "0123456789abcdef";
        s += '#';
        const bool shorter = c[0] % 17 == 0 && c[1] % 17 == 0 && c[2] % 17 == 0;
        for (const std::uint32_t v : c) {
            if (!shorter) s += hex[v >> 4];
            s += hex[v & 15u];
        }
        return *this;
    }
    // Characters as escaped UTF-8 character data (also fit for an attribute
    // value). U+FFFD stands for what XML 1.0 cannot hold or should not: the
    // control characters, surrogates, U+FFFE and U+FFFF, values past U+10FFFF.
    Doc& text(std::u32string_view characters) {
        for (char32_t c : characters) {
            switch (c) {
                case '&': s += "&amp;"; continue;
                case '<': s += "&lt;"; continue;
                case '>': s += "&gt;"; continue;
                case '"': s += "&quot;"; continue;
                default: break;
            }
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF ||
                c > 0x10FFFF)
                c = 0xFFFD;
            dz::append_utf8(s, c);
        }
        return *this;
    }
    // Latin-1 bytes (a face name of a font request), each the character of its value.
    Doc& latin1(std::string_view bytes) {
        std::u32string characters;
        for (const char ch : bytes) characters.push_back(static_cast<unsigned char>(ch));
        return text(characters);
    }
};

// The path data of one stroke (two points or more, not a dot): an absolute
// start at the pixel centre, then relative lines; h and v where a line is
// level or upright, and a repeated command left out.
void path_data(Doc& d, const std::vector<Pixel>& pts) {
    d << "M";
    d.centre(pts[0].x) << " ";
    d.centre(pts[0].y);
    char last = 'M';
    for (std::size_t k = 1; k < pts.size(); ++k) {
        const std::int64_t dx = std::int64_t(pts[k].x) - pts[k - 1].x;
        const std::int64_t dy = std::int64_t(pts[k].y) - pts[k - 1].y;
        if (dx == 0 && dy == 0) continue;
        const char cmd = dy == 0 ? 'h' : dx == 0 ? 'v' : 'l';
        const bool repeat = cmd == last;
        if (!repeat) {
            d.s += cmd;
            last = cmd;
        }
        if (cmd == 'h') {
            if (repeat && dx >= 0) d << " ";
            d.num(dx);
        } else if (cmd == 'v') {
            if (repeat && dy >= 0) d << " ";
            d.num(dy);
        } else {
            if (repeat && dx >= 0) d << " ";
            d.num(dx);
            if (dy >= 0) d << " ";  // a minus sign separates the numbers itself
            d.num(dy);
        }
    }
}

bool is_dot(const Recording::Stroke& s) {
    return std::all_of(s.points.begin(), s.points.end(), [&](const Pixel& p) { return p == s.points[0]; });
}

bool touches(const Recording::Stroke& s, const detail::Rect& r) {
    std::int64_t x1 = s.points[0].x, x2 = x1, y1 = s.points[0].y, y2 = y1;
    for (const Pixel& p : s.points) {
        x1 = std::min<std::int64_t>(x1, p.x), x2 = std::max<std::int64_t>(x2, p.x);
        y1 = std::min<std::int64_t>(y1, p.y), y2 = std::max<std::int64_t>(y2, p.y);
    }
    return x2 >= r.x1 && x1 <= r.x2 && y2 >= r.y1 && y1 <= r.y2;
}

bool same_case_insensitive(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) == std::tolower(static_cast<unsigned char>(q));
           });
}

// How a font request is drawn: em size, horizontal scale, baseline below the cell's top.
struct TextSize {
    double em = 0;
    double xscale = 1;
    std::int64_t ascent = 0;
};

TextSize text_size(const detail::FontSpec& f, const FaceMetrics& m) {
    TextSize t;
    const double cell = m.ascent + m.descent;
    t.em = f.height * m.units_per_em / cell;
    if (f.width > 0 && m.average_width > 0) t.xscale = (f.width * m.units_per_em / m.average_width) / t.em;
    t.ascent = std::lround(f.height * m.ascent / cell);  // as open_font places the baseline
    return t;
}

// Where a text's visible characters go and how wide they are.
struct Placement {
    std::u32string_view shown;  // the text less its blanks at either end
    double shift = 0;        // from the cell's left edge to the first shown character
    double xscale = 1;
    double length = 0;       // the shown characters' width in pixels; 0 when unknown
};

// With the face's advances known, the blanks at the ends become an offset of
// whole pixels (the bitmap rounds each advance to whole pixels, a blank's as
// well) and the horizontal scale is fitted so that the face's advances of
// the shown characters add up to the width the bitmap gave them; a text with
// a character past them keeps the request's scale, its length the bitmap's
// width. Without the advances: the whole text, the request's own scale.
Placement place(const Recording::Text& t, const TextSize& size, const FaceMetrics& m) {
    Placement p{t.text, 0, size.xscale, 0};
    if (m.advances.size() != 256) return p;
    const double per_unit = size.em / m.units_per_em;  // pixels per font unit, before the scale
    const double blank = std::round(m.advances[' '] * per_unit * size.xscale);
    std::size_t lead = 0, trail = 0;
    while (!p.shown.empty() && p.shown.front() == ' ') p.shown.remove_prefix(1), ++lead;
    while (!p.shown.empty() && p.shown.back() == ' ') p.shown.remove_suffix(1), ++trail;
    p.shift = double(lead) * blank;
    double units = 0;
    bool fitted = true;
    for (const char32_t c : p.shown) {
        if (c < m.advances.size())
            units += m.advances[c];
        else
            fitted = false;  // its advance is unknown here, and its glyph perhaps another face's
    }
    const double width = double(t.advance) - double(lead + trail) * blank;
    if (!fitted) {
        if (width > 0) p.length = width;
        return p;
    }
    if (units > 0 && width > 0) p.xscale = width / (units * per_unit);
    p.length = units * per_unit * p.xscale;
    return p;
}

}  // namespace

std::string svg_document(const Recording& rec, const detail::Rect& r) {
    const std::int64_t width = r.x2 - r.x1 + 1, height = r.y2 - r.y1 + 1;
    Doc d;
    d.s.reserve(64 * 1024);
    d << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    d.num(width) << "\" height=\"";
    d.num(height) << "\" viewBox=\"";
    d.num(r.x1) << " ";
    d.num(r.y1) << " ";
    d.num(width) << " ";
    d.num(height) << "\" xml:space=\"preserve\">\n";  // leading blanks of a text are part of it
    if (rec.background) {
        d << "<rect x=\"";
        d.num(r.x1) << "\" y=\"";
        d.num(r.y1) << "\" width=\"";
        d.num(width) << "\" height=\"";
        d.num(height) << "\" fill=\"";
        d.colour(*rec.background) << "\"/>\n";
    }

    std::map<std::string, FaceMetrics> metrics;  // per face, looked up once per document
    auto metrics_of = [&](const std::string& face) -> const FaceMetrics& {
        auto it = metrics.find(face);
        if (it == metrics.end()) it = metrics.emplace(face, face_metrics(face).value_or(FaceMetrics{})).first;
        return it->second;
    };

    const auto& items = rec.items;
    for (std::size_t k = 0; k < items.size();) {
        if (const auto* first = std::get_if<Recording::Stroke>(&items[k])) {
            // A run of strokes of one colour: one path, and the dots as pixels.
            std::size_t end = k;
            while (end < items.size()) {
                const auto* s = std::get_if<Recording::Stroke>(&items[end]);
                if (s == nullptr || s->rgb != first->rgb) break;
                ++end;
            }
            bool open = false;
            for (std::size_t j = k; j < end; ++j) {
                const auto& s = std::get<Recording::Stroke>(items[j]);
                if (is_dot(s) || !touches(s, r)) continue;
                if (!open) {
                    d << "<path fill=\"none\" stroke=\"";
                    d.colour(first->rgb) << "\" stroke-linecap=\"square\" stroke-linejoin=\"round\" d=\"";
                    open = true;
                }
                path_data(d, s.points);
            }
            if (open) d << "\"/>\n";
            for (std::size_t j = k; j < end; ++j) {
                const auto& s = std::get<Recording::Stroke>(items[j]);
                if (!is_dot(s) || !touches(s, r)) continue;
                d << "<rect x=\"";
                d.num(s.points[0].x) << "\" y=\"";
                d.num(s.points[0].y) << "\" width=\"1\" height=\"1\" fill=\"";
                d.colour(s.rgb) << "\"/>\n";
            }
            k = end;
            continue;
        }
        // A run of texts of one font request and colour: one group.
        const auto& first = std::get<Recording::Text>(items[k]);
        std::size_t end = k;
        while (end < items.size()) {
            const auto* t = std::get_if<Recording::Text>(&items[end]);
            if (t == nullptr || t->rgb != first.rgb || t->font != first.font) break;
            ++end;
        }
        const TextSize size = text_size(first.font, metrics_of(first.font.face));
        bool open = false;
        for (std::size_t j = k; j < end; ++j) {
            const auto& t = std::get<Recording::Text>(items[j]);
            const std::int64_t x1 = std::min<std::int64_t>(t.cell.x, std::int64_t(t.cell.x) + t.advance);
            const std::int64_t x2 = std::max<std::int64_t>(t.cell.x, std::int64_t(t.cell.x) + t.advance);
            if (x2 < r.x1 || x1 > r.x2 || t.cell.y + std::int64_t(t.font.height) < r.y1 || t.cell.y > r.y2) continue;
            if (!open) {
                d << "<g font-family=\"'";
                d.latin1(first.font.face) << "'";
                // The metric-compatible family of the program's typeface, for
                // renderers that do not map the name to it themselves.
                if (same_case_insensitive(first.font.face, "Times New Roman")) d << ", 'Liberation Serif'";
                d << ", serif\" font-size=\"";
                d.fixed(size.em, 3) << "\" fill=\"";
                d.colour(first.rgb) << "\">\n";
                open = true;
            }
            const FaceMetrics& m = metrics_of(first.font.face);
            // The element holds what shows and textLength its width in the
            // text's own units: renderers that honour textLength fit the text
            // to the bitmap's box whatever face they draw with (a text with
            // blanks at its ends would have its glyphs stretched over them).
            const Placement p = place(t, size, m);
            if (p.shown.empty()) continue;  // blanks only: nothing shows
            const double xscale = p.xscale, shift = p.shift, length = p.length;
            const std::u32string_view shown = p.shown;
            const bool known = length > 0;
            d << "<text transform=\"translate(";
            d.fixed(double(t.cell.x) + shift, 2) << " ";
            d.num(std::int64_t(t.cell.y) + size.ascent) << ")";
            if (xscale != 1) {
                d << "scale(";
                d.fixed(xscale, 4) << " 1)";
            }
            d << "\"";
            if (known) {
                d << " textLength=\"";
                d.fixed(length / xscale, 2) << "\" lengthAdjust=\"spacingAndGlyphs\"";
            }
            d << ">";
            d.text(shown) << "</text>\n";
        }
        if (open) d << "</g>\n";
        k = end;
    }
    d << "</svg>\n";
    return std::move(d.s);
}

bool write_svg(detail::ByteSink& out, const Recording& rec, const detail::Rect& r, std::string& reason) {
    const std::string doc = svg_document(rec, r);
    if (!out.write(doc.data(), doc.size())) {
        reason = "the SVG document could not be written";
        return false;
    }
    return true;
}

bool save_svg(const std::string& path, const Recording& rec, std::string& reason) {
    if (!rec.saved) {
        reason = "no rectangle of the chart was saved";
        return false;
    }
    return save_svg(path, rec, *rec.saved, reason);
}

bool save_svg(const std::string& path, const Recording& rec, const detail::Rect& r, std::string& reason) {
    const std::string doc = svg_document(rec, r);
    return detail::write_file_atomically(
        path, [&](detail::ByteSink& out) { return out.write(doc.data(), doc.size()); }, reason, doc.size());
}

}  // namespace kit
