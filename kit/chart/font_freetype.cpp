// font_freetype.cpp - typeface lookup (known files, then fontconfig), FreeType
// rendering at one bit per pixel, and the glyph cache (the option text is
// font_options.cpp's, shared by every platform).
#include "font.h"
#include "font_freetype.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "dynlib.h"
#include "platform.h"

namespace kit::detail {

namespace {

// ---------------------------------------------------------------- known files

// The program's typeface and the files that carry it or a family with the
// same metrics, in the order fontconfig's metric aliases prefer them: the
// face itself, then Liberation (fonts-liberation, fonts-liberation2), then
// Tinos (fonts-croscore). A file counts only if its face's family name is in
// families, so a file replaced by something else is passed over.
struct KnownTypeface {
    std::string_view name;
    std::array<std::string_view, 4> families;
    std::array<std::string_view, 5> files;
};
constexpr std::array<KnownTypeface, 1> kKnownFiles{{
    {"Times New Roman",
     {"Times New Roman", "Liberation Serif", "Tinos", ""},
     {"/usr/share/fonts/truetype/msttcorefonts/Times_New_Roman.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/croscore/Tinos-Regular.ttf", ""}},
}};

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

const KnownTypeface* known_typeface(std::string_view family) {
    for (const auto& k : kKnownFiles)
        if (same_name(k.name, family)) return &k;
    return nullptr;
}

bool file_exists(std::string_view path) {
    int err = 0;
    return platform::path_kind(std::string(path), err) == platform::PathKind::REGULAR;
}

// ---------------------------------------------------------------- fontconfig

// fontconfig is loaded (dlopen) only when a lookup needs it: linking it would
// load it and expat into every run, and the common run finds its typeface
// among the known files. The functions used, looked up in the library; their
// types come from fontconfig's own declarations, so a mismatch does not compile.
struct Fc {
    decltype(&::FcInitLoadConfigAndFonts) InitLoadConfigAndFonts = nullptr;
    decltype(&::FcPatternCreate) PatternCreate = nullptr;
    decltype(&::FcPatternAddString) PatternAddString = nullptr;
    decltype(&::FcPatternAddBool) PatternAddBool = nullptr;
    decltype(&::FcConfigSubstitute) ConfigSubstitute = nullptr;
    decltype(&::FcDefaultSubstitute) DefaultSubstitute = nullptr;
    decltype(&::FcFontMatch) FontMatch = nullptr;
    decltype(&::FcPatternGetWithBinding) PatternGetWithBinding = nullptr;
    decltype(&::FcPatternGetString) PatternGetString = nullptr;
    decltype(&::FcPatternGetInteger) PatternGetInteger = nullptr;
    decltype(&::FcPatternDestroy) PatternDestroy = nullptr;
    decltype(&::FcCharSetCreate) CharSetCreate = nullptr;
    decltype(&::FcCharSetAddChar) CharSetAddChar = nullptr;
    decltype(&::FcCharSetDestroy) CharSetDestroy = nullptr;
    decltype(&::FcPatternAddCharSet) PatternAddCharSet = nullptr;
};

// The library's functions, or nullptr where it cannot be loaded (every
// lookup then finds nothing). Loaded once; the library stays loaded.
const Fc* fc_functions() {
    static const Fc* const fc = []() -> const Fc* {
        void* lib = platform::open_library("libfontconfig.so.1");
        if (lib == nullptr) return nullptr;
        static Fc f;
        const bool ok = load_symbol(lib, "FcInitLoadConfigAndFonts", f.InitLoadConfigAndFonts) &&
                        load_symbol(lib, "FcPatternCreate", f.PatternCreate) &&
                        load_symbol(lib, "FcPatternAddString", f.PatternAddString) &&
                        load_symbol(lib, "FcPatternAddBool", f.PatternAddBool) &&
                        load_symbol(lib, "FcConfigSubstitute", f.ConfigSubstitute) &&
                        load_symbol(lib, "FcDefaultSubstitute", f.DefaultSubstitute) &&
                        load_symbol(lib, "FcFontMatch", f.FontMatch) &&
                        load_symbol(lib, "FcPatternGetWithBinding", f.PatternGetWithBinding) &&
                        load_symbol(lib, "FcPatternGetString", f.PatternGetString) &&
                        load_symbol(lib, "FcPatternGetInteger", f.PatternGetInteger) &&
                        load_symbol(lib, "FcPatternDestroy", f.PatternDestroy) &&
                        load_symbol(lib, "FcCharSetCreate", f.CharSetCreate) &&
                        load_symbol(lib, "FcCharSetAddChar", f.CharSetAddChar) &&
                        load_symbol(lib, "FcCharSetDestroy", f.CharSetDestroy) &&
                        load_symbol(lib, "FcPatternAddCharSet", f.PatternAddCharSet);
        return ok ? &f : nullptr;
    }();
    return fc;
}

// fontconfig's configuration, loaded at most once, possibly on a background
// thread started by prepare_fonts(). FcInitLoadConfigAndFonts parses the whole
// XML configuration: the expensive step.
class FontconfigLoader {
public:
    void start() {
        std::lock_guard lock(m_);
        if (!started_) {
            started_ = true;
            const auto load = []() -> FcConfig* {
                const Fc* fc = fc_functions();
                return fc != nullptr ? fc->InitLoadConfigAndFonts() : nullptr;
            };
            // Without a thread to spare (a thread or memory limit), the
            // first get() loads it instead.
            try {
                future_ = std::async(std::launch::async, load).share();
            } catch (const std::system_error&) {
                future_ = std::async(std::launch::deferred, load).share();
            }
        }
    }
    FcConfig* get() {
        start();
        std::shared_future<FcConfig*> f;
        {
            std::lock_guard lock(m_);
            f = future_;
        }
        return f.get();
    }

private:
    std::mutex m_;
    bool started_ = false;
    std::shared_future<FcConfig*> future_;
};

FontconfigLoader& fontconfig() {
    static FontconfigLoader loader;  // the configuration lives until the process ends
    return loader;
}

}  // namespace

std::optional<FaceFile> fontconfig_face(const std::string& family) {
    FcConfig* config = fontconfig().get();
    if (config == nullptr) return std::nullopt;
    const Fc& fc = *fc_functions();  // loaded: the configuration came from it
    FcPattern* pattern = fc.PatternCreate();
    fc.PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    fc.PatternAddBool(pattern, FC_SCALABLE, FcTrue);
    fc.ConfigSubstitute(config, pattern, FcMatchPattern);
    fc.DefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc.FontMatch(config, pattern, &result);
    std::optional<FaceFile> found;
    if (match != nullptr) {
        // Found means: the match carries the name itself or a family that the
        // configuration binds strongly to it (an alias such as a metric-
        // compatible family). The weak families are fontconfig's fallbacks to
        // whatever it has, which is not the typeface asked for.
        std::set<std::string> strong;
        FcValue v;
        FcValueBinding binding;
        for (int k = 0; fc.PatternGetWithBinding(pattern, FC_FAMILY, k, &v, &binding) == FcResultMatch; ++k)
            if (v.type == FcTypeString && binding != FcValueBindingWeak)
                strong.insert(reinterpret_cast<const char*>(v.u.s));
        bool carries = false;
        FcChar8* name = nullptr;
        for (int k = 0; fc.PatternGetString(match, FC_FAMILY, k, &name) == FcResultMatch; ++k)
            for (const auto& s : strong)
                if (same_name(s, reinterpret_cast<const char*>(name))) carries = true;
        FcChar8* file = nullptr;
        int index = 0;
        if (carries && fc.PatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            if (fc.PatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            found = FaceFile{reinterpret_cast<const char*>(file), index};
        }
        fc.PatternDestroy(match);
    }
    fc.PatternDestroy(pattern);
    return found;
}

std::optional<FaceFile> fontconfig_face_for(const std::string& family, char32_t c) {
    FcConfig* config = fontconfig().get();
    if (config == nullptr) return std::nullopt;
    const Fc& fc = *fc_functions();
    FcPattern* pattern = fc.PatternCreate();
    fc.PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    fc.PatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* chars = fc.CharSetCreate();
    fc.CharSetAddChar(chars, FcChar32(c));
    fc.PatternAddCharSet(pattern, FC_CHARSET, chars);  // ranks above the family: a face that has c wins
    fc.CharSetDestroy(chars);
    fc.ConfigSubstitute(config, pattern, FcMatchPattern);
    fc.DefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc.FontMatch(config, pattern, &result);
    std::optional<FaceFile> found;
    FcChar8* file = nullptr;
    if (match != nullptr && fc.PatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        int index = 0;
        if (fc.PatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        found = FaceFile{reinterpret_cast<const char*>(file), index};
    }
    if (match != nullptr) fc.PatternDestroy(match);
    fc.PatternDestroy(pattern);
    return found;  // whether it really has c, the caller asks the face
}

namespace {

// ---------------------------------------------------------------- FreeType

class FontImpl;

struct FaceOrder {
    bool operator()(const FaceFile& a, const FaceFile& b) const {
        return std::tie(a.path, a.index) < std::tie(b.path, b.index);
    }
};

// FreeType and the opened faces, shared by every chart of the process,
// whatever thread draws it; the fonts made of them (a size each, with its
// glyphs) belong to whoever opened them, a chart above all. The mutex guards
// these tables and every use of FreeType: a face, its sizes and its glyph
// slot are not safe to use from two threads at once, so glyphs are rendered
// under it too (each glyph once per font; FontImpl::glyph reads the rendered
// ones without it).
struct Library {
    std::mutex m;
    FT_Library ft = nullptr;
    bool ft_failed = false;
    bool font_opened = false;  // a font has been made: the program draws, the warm-up is of no use
    std::map<std::string, std::optional<FaceFile>> resolved;  // by family name as asked
    std::map<FaceFile, FT_Face, FaceOrder> faces;

    bool start_locked() {
        if (ft == nullptr && !ft_failed) ft_failed = FT_Init_FreeType(&ft) != 0;
        return !ft_failed;
    }
};

Library& library() {
    static Library* lib = new Library;  // kept to the end of the process: fonts may be drawn until then
    return *lib;
}

// The pixel size of a font, for the faces that stand in for characters it lacks.
struct PixelSize {
    FT_F26Dot6 x = 0;
    FT_F26Dot6 y = 0;
};

FT_Face open_face(Library& lib, const FaceFile& file);

class FontImpl final : public Font {
public:
    FontImpl(FT_Face face, FT_Size size, int h, int ascent, std::string family, PixelSize ppem)
        : face_(face), size_(size), h_(h), ascent_(ascent), family_(std::move(family)), ppem_(ppem) {}
    int height() const override { return h_; }
    int ascent() const override { return ascent_; }
    ~FontImpl() override {
        for (auto& slot : cache_) delete slot.load();
        // The sizes belong to the faces, which stay with the process.
        std::lock_guard lock(library().m);
        for (const auto& [face, size] : fallback_sizes_) FT_Done_Size(size);
        FT_Done_Size(size_);
    }
    // A glyph once rendered stays where it was put, unchanged, for the
    // font's life. The first 256 characters have slots read without the
    // lock (acquire pairs with the release that published the glyph); the
    // others are kept in a table read under it. A missing glyph is rendered
    // under the lock, after a second look; a character the typeface lacks
    // first has its stand-in face asked of fontconfig, outside the lock
    // (that may take a while), and the first of two threads to render it wins.
    const Glyph& glyph(char32_t c) override {
        if (c < cache_.size()) {
            if (const Glyph* g = cache_[c].load(std::memory_order_acquire)) return *g;
        }
        Library& lib = library();
        {
            std::lock_guard lock(lib.m);
            if (const Glyph* g = cached_locked(c)) return *g;
            if (!lacks_locked(c)) return publish_locked(c, render_locked(c, face_, size_));
        }
        const std::optional<FaceFile> file = fontconfig_face_for(family_, c);
        std::lock_guard lock(lib.m);
        if (const Glyph* g = cached_locked(c)) return *g;
        const auto [face, size] = stand_in_locked(lib, c, file);
        return publish_locked(c, render_locked(c, face, size));
    }

private:
    // The glyph of c once rendered, or nullptr; lib.m held.
    const Glyph* cached_locked(char32_t c) const {
        if (c < cache_.size()) return cache_[c].load(std::memory_order_relaxed);
        const auto it = others_.find(c);
        return it != others_.end() ? it->second.get() : nullptr;
    }

    // Keeps g as the glyph of c and returns it; lib.m held.
    const Glyph& publish_locked(char32_t c, std::unique_ptr<Glyph> g) {
        const Glyph* kept = g.release();
        if (c < cache_.size())
            cache_[c].store(kept, std::memory_order_release);
        else
            others_[c].reset(kept);
        return *kept;
    }

    // Whether the typeface lacks c, so that a stand-in face is looked for
    // (never for a control character); lib.m held.
    bool lacks_locked(char32_t c) const { return c >= 0x20 && FT_Get_Char_Index(face_, FT_ULong(c)) == 0; }

    // The face and size that draw c, which the font's own face lacks: the
    // face of file (fontconfig's pick) at the font's pixel size when it has
    // c, else the font's own (its missing-glyph box); lib.m held.
    std::pair<FT_Face, FT_Size> stand_in_locked(Library& lib, char32_t c, const std::optional<FaceFile>& file) {
        FT_Face other = file ? open_face(lib, *file) : nullptr;
        if (other == nullptr || other == face_ || FT_Get_Char_Index(other, FT_ULong(c)) == 0) return {face_, size_};
        FT_Size& size = fallback_sizes_[other];
        if (size == nullptr) {
            if (FT_New_Size(other, &size) != 0) {
                size = nullptr;
                return {face_, size_};
            }
            FT_Activate_Size(size);
            (void)FT_Set_Char_Size(other, ppem_.x, ppem_.y, 72, 72);
        }
        return {other, size};
    }

    // The glyph of c in face at size; lib.m held (FreeType's faces and
    // sizes are not safe to use from two threads at once).
    static std::unique_ptr<Glyph> render_locked(char32_t c, FT_Face face, FT_Size size) {
        auto g = std::make_unique<Glyph>();
        FT_Activate_Size(size);
        // FT_LOAD_TARGET_MONO: hinting meant for one bit per pixel, then the
        // monochrome rasteriser; no grey levels anywhere. FreeType's own
        // auto-hinter, rather than the face's instructions: at the node
        // values' 10-pixel cell the face's hinting turns a minus sign into a
        // dot and a 3 into a bracket; the auto-hinter keeps them legible.
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT) != 0)
            return g;
        const FT_GlyphSlot s = face->glyph;
        if (s->format != FT_GLYPH_FORMAT_BITMAP || s->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            FT_Render_Glyph(s, FT_RENDER_MODE_MONO);
        }
        g->advance = int((s->advance.x + 32) >> 6);
        g->left = s->bitmap_left;
        g->top = s->bitmap_top;
        const FT_Bitmap& b = s->bitmap;
        if (b.pixel_mode != FT_PIXEL_MODE_MONO) return g;
        g->width = int(b.width);
        g->rows = int(b.rows);
        g->bits.assign(std::size_t(g->width) * std::size_t(g->rows), 0);
        for (int y = 0; y < g->rows; ++y) {
            const unsigned char* row = b.buffer + std::ptrdiff_t(y) * b.pitch;
            for (int x = 0; x < g->width; ++x)
                g->bits[std::size_t(y) * std::size_t(g->width) + std::size_t(x)] =
                    static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
        return g;
    }

    FT_Face face_;
    FT_Size size_;
    int h_;
    int ascent_;
    std::string family_;
    PixelSize ppem_;
    std::array<std::atomic<const Glyph*>, 256> cache_{};
    std::map<char32_t, std::unique_ptr<const Glyph>> others_;  // lib.m held
    std::map<FT_Face, FT_Size> fallback_sizes_;                // lib.m held
};

FT_Face open_face(Library& lib, const FaceFile& file) {
    if (auto it = lib.faces.find(file); it != lib.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(lib.ft, file.path.c_str(), file.index, &face) != 0) face = nullptr;
    if (face != nullptr && !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        face = nullptr;
    }
    lib.faces[file] = face;
    return face;
}

// The first file of k that opens and carries one of k's families; lib.m held.
std::optional<FaceFile> known_face_locked(Library& lib, const KnownTypeface& k) {
    for (std::string_view path : k.files) {
        if (path.empty() || !file_exists(path)) continue;
        FT_Face face = open_face(lib, FaceFile{std::string(path), 0});
        if (face == nullptr || face->family_name == nullptr) continue;
        for (std::string_view fam : k.families)
            if (!fam.empty() && same_name(fam, face->family_name)) return FaceFile{std::string(path), 0};
    }
    return std::nullopt;
}

}  // namespace

std::optional<FaceFile> known_face(const std::string& family) {
    const KnownTypeface* k = known_typeface(family);
    if (k == nullptr) return std::nullopt;
    Library& lib = library();
    std::lock_guard lock(lib.m);
    if (!lib.start_locked()) return std::nullopt;
    return known_face_locked(lib, *k);
}

void prepare_fonts() {
    // Only the check for the known files runs here (a few stat calls); where
    // they are missing, fontconfig's slow start is begun in the background.
    for (const auto& k : kKnownFiles) {
        bool any = false;
        for (std::string_view path : k.files) any = any || (!path.empty() && file_exists(path));
        if (!any) {
            fontconfig().start();
            return;
        }
    }
}

void warm_fonts() {
    Library& lib = library();
    std::lock_guard lock(lib.m);
    // Once a font exists the program has begun drawing and the warming is
    // of no use: nothing is touched here.
    if (lib.font_opened || !lib.start_locked()) return;
    for (const auto& k : kKnownFiles) {
        const std::optional<FaceFile> file = known_face_locked(lib, k);
        if (!file) continue;
        FT_Face face = lib.faces[*file];
        // The auto-hinter analyses a face (which glyphs are of which script,
        // the blue zones, the standard stem widths) at its first glyph,
        // whatever the size; one glyph loaded on a size of its own does that
        // here. The glyphs of every later size come out the same.
        FT_Size size = nullptr;
        if (FT_New_Size(face, &size) != 0) continue;
        FT_Activate_Size(size);
        if (FT_Set_Pixel_Sizes(face, 0, 16) == 0)
            (void)FT_Load_Char(face, '0', FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT);
        FT_Done_Size(size);
    }
}

bool fonts_ready() {
    Library& lib = library();
    std::lock_guard lock(lib.m);
    return lib.start_locked();
}

namespace {

// The face file for a family name as asked (the known files, then
// fontconfig), looked up once per name; none when there is none.
std::optional<FaceFile> resolve_face(Library& lib, const std::string& family) {
    {
        std::lock_guard lock(lib.m);
        if (auto it = lib.resolved.find(family); it != lib.resolved.end()) return it->second;
    }
    // Outside the lock: known_face takes it, and fontconfig may take a while.
    std::optional<FaceFile> f = known_face(family);
    if (!f) f = fontconfig_face(family);
    std::lock_guard lock(lib.m);
    lib.resolved[family] = f;
    return f;
}

// A face's cell in font units: ascender plus descender, the Windows metrics
// of the OS/2 table where they are given (they bound every glyph of the
// face), else hhea's; the em where both are nothing.
struct Cell {
    double upem = 2048;
    double ascent = 0;
    double descent = 0;
    const TT_OS2* os2 = nullptr;  // the face's OS/2 table, nullptr where it has none usable
};
Cell cell_of(FT_Face face) {
    Cell c;
    c.upem = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFFu) c.os2 = os2;
    c.ascent = face->ascender;
    c.descent = -double(face->descender);
    if (c.os2 != nullptr && double(c.os2->usWinAscent) + c.os2->usWinDescent > 0) {
        c.ascent = c.os2->usWinAscent;
        c.descent = c.os2->usWinDescent;
    }
    if (c.ascent + c.descent <= 0) {
        c.ascent = c.upem;
        c.descent = 0;
    }
    return c;
}

}  // namespace

std::optional<FaceMetrics> face_metrics(const std::string& family) {
    Library& lib = library();
    {
        std::lock_guard lock(lib.m);
        if (!lib.start_locked()) return std::nullopt;
    }
    const std::optional<FaceFile> file = resolve_face(lib, family);
    if (!file) return std::nullopt;
    std::lock_guard lock(lib.m);
    FT_Face face = open_face(lib, *file);
    if (face == nullptr) return std::nullopt;
    const Cell cell = cell_of(face);
    FaceMetrics m;
    m.units_per_em = cell.upem;
    m.ascent = cell.ascent;
    m.descent = cell.descent;
    m.average_width = cell.os2 != nullptr ? std::max(0, int(cell.os2->xAvgCharWidth)) : 0;
    // The advances in font units, over the Unicode character map (a character
    // the face lacks has glyph 0, the missing glyph).
    if (face->charmap != nullptr && face->charmap->encoding == FT_ENCODING_UNICODE) {
        for (FT_ULong c = 0; c < 256; ++c) {
            FT_Fixed advance = 0;
            if (FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE, &advance) != 0 || advance < 0 ||
                advance > 0xFFFF) {
                m.advances.clear();
                break;
            }
            m.advances.push_back(std::uint16_t(advance));
        }
    }
    return m;
}

std::shared_ptr<Font> open_font(const FontSpec& request, std::string& warning) {
    warning.clear();
    Library& lib = library();
    {
        std::lock_guard lock(lib.m);
        if (!lib.start_locked()) return nullptr;
    }
    const std::optional<FaceFile> file = resolve_face(lib, request.face);
    std::lock_guard lock(lib.m);
    if (!file) {
        warning = typeface_warning(request.face, "not found; text in it is not drawn");
        return nullptr;
    }
    FT_Face face = open_face(lib, *file);
    if (face == nullptr) {
        warning = typeface_warning(request.face, "cannot be loaded; text in it is not drawn");
        return nullptr;
    }
    const Cell cell = cell_of(face);
    const double upem = cell.upem, asc = cell.ascent, desc = cell.descent;
    const double ppem_y = request.height * upem / (asc + desc);
    double ppem_x = ppem_y;
    if (request.width > 0 && cell.os2 != nullptr && cell.os2->xAvgCharWidth > 0)
        ppem_x = request.width * upem / double(cell.os2->xAvgCharWidth);
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) return nullptr;
    FT_Activate_Size(size);
    if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(ppem_x * 64.0)), FT_F26Dot6(std::lround(ppem_y * 64.0)),
                         72, 72) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    const int ascent = int(std::lround(request.height * asc / (asc + desc)));
    lib.font_opened = true;
    return std::make_shared<FontImpl>(
        face, size, request.height, ascent, request.face,
        PixelSize{FT_F26Dot6(std::lround(ppem_x * 64.0)), FT_F26Dot6(std::lround(ppem_y * 64.0))});
}

}  // namespace kit::detail
