// font_gdi.cpp - the glyphs of the Windows build, rasterised by GDI (the
// option text is font_options.cpp's, shared by every platform).
//
// A font is GDI's own: CreateFontW with the typeface asked for, a positive
// height (GDI's cell height, ascent plus descent, which is the option's h),
// the average character width w (0: the face's own proportions) and no
// anti-aliasing. Each glyph comes from GetGlyphOutlineW as a one-bit bitmap
// and is kept; the chart window sets its pixels in the drawing colour, so the
// canvas stays the one place a pixel is decided.
//
// GDI always picks some face. The face it picked (GetTextFaceW) must be the
// one asked for. For the program's own typeface, Times New Roman, where GDI
// lacks it (Wine without Microsoft's fonts), its metric-compatible families
// are asked for in turn (Liberation Serif, Tinos: the faces fontconfig puts in
// its place on Linux); where none is there either, GDI's pick draws the
// texts, with a warning (open_font hands it back), since they then run wider
// or narrower. For any other name a different face means the typeface is not there: the font is
// not opened, as on Linux.
//
// A character the face lacks (GDI's font linking does not reach
// GetGlyphOutlineW) comes from a Japanese face at the font's em and stretch,
// as on Linux from fontconfig's pick; where there is none, or it lacks the
// character too, the face's missing-glyph box is drawn.
#include "font.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace kit::detail {

namespace {

// The program's typeface and the families with the same metrics.
constexpr std::string_view kProgramFace = "Times New Roman";
constexpr std::array<std::string_view, 3> kCompatible{"Times New Roman", "Liberation Serif", "Tinos"};

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string narrow(const wchar_t* w) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(std::size_t(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

class FontImpl;

// GDI's device context, shared by every chart of the process; the fonts made
// on it belong to whoever opened them, a chart above all. The mutex guards
// every use of the device context (one font selected into it at a time), so
// glyphs are rendered under it; FontImpl::glyph reads the rendered ones
// without it.
struct Library {
    std::mutex m;
    HDC dc = nullptr;
    bool dc_failed = false;

    bool start_locked() {
        if (dc == nullptr && !dc_failed) {
            dc = ::CreateCompatibleDC(nullptr);
            dc_failed = dc == nullptr;
        }
        return !dc_failed;
    }
};

Library& library() {
    static Library* lib = new Library;  // kept to the end of the process: glyphs may be drawn until then
    return *lib;
}

class FontImpl final : public Font {
public:
    FontImpl(HFONT font, int h, int ascent) : font_(font), h_(h), ascent_(ascent) {}
    ~FontImpl() override {
        for (auto& slot : cache_) delete slot.load();
        std::lock_guard lock(library().m);  // never deleted while the device context holds it
        ::DeleteObject(font_);
        if (fallback_ != nullptr) ::DeleteObject(fallback_);
    }
    int height() const override { return h_; }
    int ascent() const override { return ascent_; }
    // A glyph once rendered stays where it was put, unchanged, for the
    // font's life: the first 256 characters in slots read without the lock
    // (acquire pairs with the release that published the glyph), the others
    // in a table read under it.
    const Glyph& glyph(char32_t c) override {
        if (c < cache_.size()) {
            if (const Glyph* g = cache_[c].load(std::memory_order_acquire)) return *g;
        }
        Library& lib = library();
        std::lock_guard lock(lib.m);
        if (c < cache_.size()) {
            if (const Glyph* g = cache_[c].load(std::memory_order_relaxed)) return *g;
        } else if (const auto it = others_.find(c); it != others_.end()) {
            return *it->second;
        }
        const Glyph* kept = render_locked(lib, c).release();
        if (c < cache_.size())
            cache_[c].store(kept, std::memory_order_release);
        else
            others_[c].reset(kept);
        return *kept;
    }

private:
    // Whether the font selected into dc has a glyph of its own for c (GDI
    // draws a character a face lacks as its missing-glyph box).
    static bool has_glyph(HDC dc, char32_t c) {
        if (c > 0xFFFF) return false;
        const wchar_t wc = static_cast<wchar_t>(c);
        WORD index = 0;
        return ::GetGlyphIndicesW(dc, &wc, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index != 0xFFFF;
    }

    // The face for the characters the font lacks: a Japanese one (the titles
    // are the users' typed names), MS Mincho as the serif's match, else
    // whichever Japanese face the system has; nullptr where it has none. It
    // is made at the font's own size in pixels, its em, and stretched as the
    // font is (a width asked for scales the font's characters sideways).
    // lib.m held.
    HFONT fallback_locked(Library& lib) {
        if (fallback_made_) return fallback_;
        fallback_made_ = true;
        const HGDIOBJ was = ::SelectObject(lib.dc, font_);
        TEXTMETRICW own{};
        std::array<wchar_t, LF_FACESIZE> face{};
        const bool known =
            ::GetTextMetricsW(lib.dc, &own) != 0 && ::GetTextFaceW(lib.dc, int(face.size()), face.data()) > 0;
        ::SelectObject(lib.dc, was);
        if (!known) return nullptr;
        const int em = int(own.tmHeight - own.tmInternalLeading);
        const auto make = [&](int width, BYTE charset, const wchar_t* name) {
            return ::CreateFontW(-em, width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_TT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_ROMAN, name);
        };
        // The average width of f's characters and its character set; false when unknown.
        const auto measure = [&](HFONT f, int& average, UINT& charset) {
            const HGDIOBJ before = ::SelectObject(lib.dc, f);
            TEXTMETRICW tm{};
            const bool ok = ::GetTextMetricsW(lib.dc, &tm) != 0;
            average = int(tm.tmAveCharWidth);
            charset = UINT(::GetTextCharset(lib.dc));
            ::SelectObject(lib.dc, before);
            return ok && average > 0;
        };
        // How far the font is stretched: its width against its own at its em.
        double stretch = 1.0;
        if (const HFONT natural = make(0, DEFAULT_CHARSET, face.data())) {
            int average = 0;
            UINT charset = 0;
            if (measure(natural, average, charset)) stretch = double(own.tmAveCharWidth) / average;
            ::DeleteObject(natural);
        }
        HFONT f = make(0, SHIFTJIS_CHARSET, L"MS Mincho");
        int average = 0;
        UINT charset = 0;
        if (f == nullptr || !measure(f, average, charset) || charset != SHIFTJIS_CHARSET) {
            if (f != nullptr) ::DeleteObject(f);
            return nullptr;
        }
        const int width = int(average * stretch + 0.5);
        if (width != average && width > 0) {
            if (const HFONT stretched = make(width, SHIFTJIS_CHARSET, L"MS Mincho")) {
                ::DeleteObject(f);
                f = stretched;
            }
        }
        fallback_ = f;
        return fallback_;
    }

    // The glyph of c; lib.m held.
    std::unique_ptr<Glyph> render_locked(Library& lib, char32_t c) {
        auto g = std::make_unique<Glyph>();
        const HGDIOBJ was = ::SelectObject(lib.dc, font_);
        if (c >= 0x80 && !has_glyph(lib.dc, c)) {
            if (const HFONT other = fallback_locked(lib)) {
                ::SelectObject(lib.dc, other);
                if (!has_glyph(lib.dc, c)) ::SelectObject(lib.dc, font_);
            }
        }
        MAT2 identity{};
        identity.eM11.value = 1;
        identity.eM22.value = 1;
        GLYPHMETRICS gm{};
        const UINT code = static_cast<UINT>(c);
        const DWORD size = ::GetGlyphOutlineW(lib.dc, code, GGO_BITMAP, &gm, 0, nullptr, &identity);
        if (size != GDI_ERROR) {
            g->advance = gm.gmCellIncX;
            g->left = gm.gmptGlyphOrigin.x;
            g->top = gm.gmptGlyphOrigin.y;
            // An empty glyph (a blank) has no bitmap at all: GDI then still
            // reports a 1-by-1 black box, which is not drawn.
            if (size > 0) {
                std::vector<BYTE> buffer(size);
                if (::GetGlyphOutlineW(lib.dc, code, GGO_BITMAP, &gm, size, buffer.data(), &identity) != GDI_ERROR) {
                    g->width = int(gm.gmBlackBoxX);
                    g->rows = int(gm.gmBlackBoxY);
                    const std::size_t pitch = (std::size_t(g->width) + 31) / 32 * 4;  // rows are DWORD-aligned
                    if (pitch * std::size_t(g->rows) > buffer.size()) {
                        g->width = g->rows = 0;
                    } else {
                        g->bits.assign(std::size_t(g->width) * std::size_t(g->rows), 0);
                        for (int y = 0; y < g->rows; ++y) {
                            const BYTE* row = buffer.data() + std::size_t(y) * pitch;
                            for (int x = 0; x < g->width; ++x)
                                g->bits[std::size_t(y) * std::size_t(g->width) + std::size_t(x)] =
                                    static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
                        }
                    }
                }
            }
        }
        ::SelectObject(lib.dc, was);
        return g;
    }

    HFONT font_;
    int h_;
    int ascent_;
    std::array<std::atomic<const Glyph*>, 256> cache_{};
    std::map<char32_t, std::unique_ptr<const Glyph>> others_;  // lib.m held
    HFONT fallback_ = nullptr;    // lib.m held
    bool fallback_made_ = false;  // lib.m held
};

// A GDI font of the face called name at the request's size, with the name of
// the face GDI chose for it and its ascent; font is nullptr where GDI gives
// none. lib.m held.
struct Made {
    HFONT font = nullptr;
    std::string chosen;
    int ascent = 0;
};
Made make_font(Library& lib, const std::string& name, const FontSpec& request) {
    Made m;
    const std::wstring face = widen(name);
    m.font = ::CreateFontW(request.height, request.width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, face.c_str());
    if (m.font == nullptr) return m;
    const HGDIOBJ was = ::SelectObject(lib.dc, m.font);
    std::array<wchar_t, LF_FACESIZE> chosen{};
    const int got = ::GetTextFaceW(lib.dc, int(chosen.size()), chosen.data());
    TEXTMETRICW tm{};
    const bool metrics = ::GetTextMetricsW(lib.dc, &tm) != 0;
    ::SelectObject(lib.dc, was);
    if (!metrics) {
        ::DeleteObject(m.font);
        m.font = nullptr;
        return m;
    }
    m.chosen = got > 0 ? narrow(chosen.data()) : std::string();
    m.ascent = int(tm.tmAscent);
    return m;
}

}  // namespace

void prepare_fonts() {}

void warm_fonts() {}

bool fonts_ready() {
    Library& lib = library();
    std::lock_guard lock(lib.m);
    return lib.start_locked();
}

namespace {

// The GDI font for request: of its typeface where GDI has it, else (for the
// program's typeface) of the first metric-compatible family it has, else of
// GDI's own pick for the program's typeface; font is nullptr where there is
// none. warning says why the texts may be missing or differ, else is empty.
// lib.m held.
Made choose_font_locked(Library& lib, const FontSpec& request, std::string& warning) {
    warning.clear();
    if (request.face.empty() || widen(request.face).size() >= LF_FACESIZE) {
        warning = "not found; text in it is not drawn";
        return {};
    }
    const bool program_face = same_name(request.face, kProgramFace);
    std::vector<std::string> names{request.face};
    if (program_face)
        for (std::string_view f : kCompatible)
            if (!same_name(f, kProgramFace)) names.emplace_back(f);
    Made first;
    Made found;
    for (const std::string& name : names) {
        Made m = make_font(lib, name, request);
        if (m.font == nullptr) continue;
        if (same_name(m.chosen, name)) {
            found = m;
            break;
        }
        if (first.font == nullptr && program_face)
            first = m;
        else
            ::DeleteObject(m.font);
    }
    if (found.font != nullptr) {
        if (first.font != nullptr) ::DeleteObject(first.font);
        return found;
    }
    if (first.font != nullptr) {
        warning = "is drawn in \"" + first.chosen + "\", which has other metrics; texts may not fit their places";
        return first;
    }
    warning = "not found; text in it is not drawn";
    return {};
}

}  // namespace

std::optional<FaceMetrics> face_metrics(const std::string& family) {
    Library& lib = library();
    std::lock_guard lock(lib.m);
    if (!lib.start_locked()) return std::nullopt;
    std::string warning;
    // Any size finds the face and its em; the metrics are read at the em, in
    // pixels, where one pixel is one font unit.
    const Made chosen = choose_font_locked(lib, FontSpec{family, 100, 0}, warning);
    if (chosen.font == nullptr) return std::nullopt;
    std::optional<FaceMetrics> m;
    const HGDIOBJ was = ::SelectObject(lib.dc, chosen.font);
    OUTLINETEXTMETRICW otm{};
    otm.otmSize = sizeof otm;
    const bool outline = ::GetOutlineTextMetricsW(lib.dc, sizeof otm, &otm) != 0 && otm.otmEMSquare > 0;
    ::SelectObject(lib.dc, was);
    ::DeleteObject(chosen.font);
    if (!outline) return std::nullopt;
    const std::wstring name = widen(chosen.chosen);
    const HFONT em = ::CreateFontW(-int(otm.otmEMSquare), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH,
                                   name.c_str());
    if (em == nullptr) return std::nullopt;
    const HGDIOBJ before = ::SelectObject(lib.dc, em);
    TEXTMETRICW tm{};
    if (::GetTextMetricsW(lib.dc, &tm) != 0) {
        m.emplace();
        m->units_per_em = otm.otmEMSquare;
        // The cell as GDI sizes a font of positive height: ascent plus descent.
        m->ascent = tm.tmAscent;
        m->descent = tm.tmDescent;
        if (m->ascent + m->descent <= 0) {
            m->ascent = m->units_per_em;
            m->descent = 0;
        }
        m->average_width = std::max(0, int(tm.tmAveCharWidth));
        // The advances as the face gives them, unhinted (a face's hinting
        // may move them even at the em), of each character's glyph: glyph 0,
        // the missing glyph, for a character the face lacks.
        std::array<wchar_t, 256> characters{};
        std::array<WORD, 256> glyphs{};
        for (std::size_t c = 0; c < characters.size(); ++c) characters[c] = wchar_t(c);
        bool whole = ::GetGlyphIndicesW(lib.dc, characters.data(), int(characters.size()), glyphs.data(),
                                        GGI_MARK_NONEXISTING_GLYPHS) == DWORD(characters.size());
        MAT2 identity{};
        identity.eM11.value = 1;
        identity.eM22.value = 1;
        for (std::size_t c = 0; whole && c < glyphs.size(); ++c) {
            GLYPHMETRICS gm{};
            const UINT glyph = glyphs[c] == 0xFFFF ? 0 : glyphs[c];
            whole = ::GetGlyphOutlineW(lib.dc, glyph, GGO_METRICS | GGO_GLYPH_INDEX | GGO_UNHINTED, &gm, 0, nullptr,
                                       &identity) != GDI_ERROR &&
                    gm.gmCellIncX >= 0;
            if (whole) m->advances.push_back(std::uint16_t(gm.gmCellIncX));
        }
        if (!whole) m->advances.clear();
    }
    ::SelectObject(lib.dc, before);
    ::DeleteObject(em);
    return m;
}

std::shared_ptr<Font> open_font(const FontSpec& request, std::string& warning) {
    warning.clear();
    Library& lib = library();
    std::lock_guard lock(lib.m);
    if (!lib.start_locked()) return nullptr;
    std::string what;
    const Made found = choose_font_locked(lib, request, what);
    if (!what.empty()) warning = typeface_warning(request.face, what);
    if (found.font == nullptr) return nullptr;
    return std::make_shared<FontImpl>(found.font, request.height, found.ascent);
}

}  // namespace kit::detail
