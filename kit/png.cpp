// png.cpp - the PNG encoder of the chart, over libspng.
//
// libspng is opened at run time, on the first PNG a process writes: the
// dialogue and a BMP-only batch never write one, and linking it would load it
// and zlib into every run at start.
#include "png.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dynlib.h"

namespace kit::detail {

namespace {

// The functions of libspng the encoder calls, their types from its header.
struct Spng {
    decltype(&::spng_ctx_new) ctx_new = nullptr;
    decltype(&::spng_ctx_free) ctx_free = nullptr;
    decltype(&::spng_set_png_stream) set_png_stream = nullptr;
    decltype(&::spng_set_ihdr) set_ihdr = nullptr;
    decltype(&::spng_set_plte) set_plte = nullptr;
    decltype(&::spng_set_option) set_option = nullptr;
    decltype(&::spng_encode_image) encode_image = nullptr;
    decltype(&::spng_encode_row) encode_row = nullptr;
    decltype(&::spng_strerror) strerror = nullptr;
};

// libspng, opened once per process (a thread-safe static), never closed;
// nullptr when it or one of its functions cannot be found.
const Spng* spng() {
    static const Spng* const loaded = []() -> const Spng* {
        static Spng f;
        void* lib = platform::open_library("libspng.so.0");
        if (lib == nullptr) return nullptr;
        const bool ok = load_symbol(lib, "spng_ctx_new", f.ctx_new) &&
                        load_symbol(lib, "spng_ctx_free", f.ctx_free) &&
                        load_symbol(lib, "spng_set_png_stream", f.set_png_stream) &&
                        load_symbol(lib, "spng_set_ihdr", f.set_ihdr) &&
                        load_symbol(lib, "spng_set_plte", f.set_plte) &&
                        load_symbol(lib, "spng_set_option", f.set_option) &&
                        load_symbol(lib, "spng_encode_image", f.encode_image) &&
                        load_symbol(lib, "spng_encode_row", f.encode_row) &&
                        load_symbol(lib, "spng_strerror", f.strerror);
        return ok ? &f : nullptr;
    }();
    return loaded;
}

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng()->ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// The encoder's output goes to the sink; a sink that fails stops the encoder.
struct Stream {
    ByteSink* out;
    bool failed = false;
};

int write_to_sink(spng_ctx*, void* user, void* data, std::size_t n) {
    auto* s = static_cast<Stream*>(user);
    if (s->failed || !s->out->write(data, n)) {
        s->failed = true;
        return SPNG_IO_ERROR;
    }
    return 0;
}

// The columns of the rectangle that lie on the surface (in0..in1) and their
// count n; the rest of a row, and every row off the surface, is black.
struct Span {
    std::int64_t in0, in1;
    std::size_t n;
    Span(const Canvas& c, const Rect& r)
        : in0(std::max<std::int64_t>(r.x1, 0)), in1(std::min<std::int64_t>(r.x2, std::int64_t(c.width) - 1)),
          n(in0 <= in1 ? std::size_t(in1 - in0 + 1) : 0) {}
    bool row_on_surface(const Canvas& c, std::int64_t y) const { return n > 0 && y >= 0 && y < c.height; }
};

// The rectangle's colours as a palette and every pixel's index into it.
// For a canvas in byte storage the work is on the canvas's own indices:
// `remap` turns a canvas index into a palette index. For one in word storage,
// `lookup` maps each colour. Pixels off the surface are black, whichever
// canvas index black has (a fill leaves its colour at index 0): `black` is
// their palette index.
struct Palette {
    std::vector<std::uint32_t> colours;  // 0x00BBGGRR, at most 256
    std::array<std::uint8_t, Pixels::kPaletteSize> remap{};
    std::unordered_map<std::uint32_t, std::uint8_t> lookup;
    std::uint8_t black = 0;
};

// The palette of the rectangle, or false when it holds more than 256 colours.
bool rectangle_palette(const Canvas& c, const Rect& r, const Span& s, Palette& p) {
    const std::int64_t width = r.x2 - r.x1 + 1;
    const bool some_off_surface = std::int64_t(s.n) < width || r.y1 < 0 || r.y2 >= c.height;
    const auto add = [&](std::uint32_t rgb) {
        if (p.lookup.find(rgb) != p.lookup.end()) return true;
        if (p.colours.size() == 256) return false;
        p.lookup.emplace(rgb, std::uint8_t(p.colours.size()));
        p.colours.push_back(rgb);
        return true;
    };
    if (!c.px.wide()) {
        std::array<bool, Pixels::kPaletteSize> used{};
        const std::int64_t y0 = std::max<std::int64_t>(r.y1, 0), y1 = std::min<std::int64_t>(r.y2, c.height - 1);
        for (std::int64_t y = y0; y <= y1 && s.n > 0; ++y) {
            const std::uint8_t* src = c.px.indices() + std::size_t(y) * std::size_t(c.width) + std::size_t(s.in0);
            for (std::size_t k = 0; k < s.n; ++k) used[src[k]] = true;
        }
        for (std::size_t k = 0; k < used.size(); ++k) {
            if (!used[k]) continue;
            (void)add(c.px.palette()[k]);  // cannot fail: at most 256 indices
            p.remap[k] = p.lookup.at(c.px.palette()[k]);
        }
        if (some_off_surface && !add(0)) return false;
        p.black = some_off_surface ? p.lookup.at(0) : 0;
        return true;
    }
    for (std::int64_t y = r.y1; y <= r.y2; ++y) {
        const bool on = s.row_on_surface(c, y);
        if ((!on || s.in0 > r.x1) && !add(0)) return false;
        if (on) {
            const std::uint32_t* src = c.px.words() + std::size_t(y) * std::size_t(c.width) + std::size_t(s.in0);
            std::uint32_t last = src[0] ^ 1u;  // runs of one colour are looked up once
            for (std::size_t k = 0; k < s.n; ++k) {
                if (src[k] == last) continue;
                last = src[k];
                if (!add(last)) return false;
            }
        }
        if (on && s.in1 < r.x2 && !add(0)) return false;
    }
    p.black = some_off_surface ? p.lookup.at(0) : 0;
    return true;
}

// Palette indices of DEPTH bits (1, 2 or 4) packed into bytes, the first
// pixel in the most significant bits; a partial last byte is padded with 0.
template <unsigned DEPTH>
void pack(const std::vector<std::uint8_t>& index, std::vector<std::uint8_t>& row) {
    constexpr std::size_t per_byte = 8 / DEPTH;
    const std::size_t whole = index.size() / per_byte;
    const std::uint8_t* p = index.data();
    for (std::size_t j = 0; j < whole; ++j, p += per_byte) {
        unsigned b = 0;
        for (std::size_t k = 0; k < per_byte; ++k) b = b << DEPTH | p[k];
        row[j] = std::uint8_t(b);
    }
    const std::size_t rest = index.size() - whole * per_byte;
    if (rest > 0) {
        unsigned b = 0;
        for (std::size_t k = 0; k < per_byte; ++k) b = b << DEPTH | (k < rest ? p[k] : 0u);
        row[whole] = std::uint8_t(b);
    }
}

}  // namespace

bool encode_png(ByteSink& out, const Canvas& c, const Rect& r, std::string& reason) {
    const std::int64_t width = r.x2 - r.x1 + 1;
    const std::int64_t height = r.y2 - r.y1 + 1;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
        reason = "the image has no pixels or is too large for PNG";
        return false;
    }
    const Span s(c, r);
    Palette pal;
    const bool indexed = rectangle_palette(c, r, s, pal);

    const Spng* const lib = spng();
    if (lib == nullptr) {
        reason = "the PNG library libspng (libspng.so.0) cannot be loaded";
        return false;
    }
    Ctx ctx(lib->ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        reason = "out of memory";
        return false;
    }
    Stream stream{&out};
    spng_ihdr ihdr{};
    ihdr.width = std::uint32_t(width);
    ihdr.height = std::uint32_t(height);
    std::uint8_t depth = 8;
    if (indexed) {
        const std::size_t n = pal.colours.size();
        depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    }
    ihdr.bit_depth = depth;
    ihdr.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;

    int e = lib->set_png_stream(ctx.get(), write_to_sink, &stream);
    if (e == 0) e = lib->set_ihdr(ctx.get(), &ihdr);
    if (e == 0 && indexed) {
        spng_plte plte{};
        plte.n_entries = std::uint32_t(pal.colours.size());
        for (std::size_t k = 0; k < pal.colours.size(); ++k) {
            const std::uint32_t rgb = pal.colours[k];  // 0x00BBGGRR
            plte.entries[k].red = std::uint8_t(rgb);
            plte.entries[k].green = std::uint8_t(rgb >> 8);
            plte.entries[k].blue = std::uint8_t(rgb >> 16);
        }
        e = lib->set_plte(ctx.get(), &plte);
    }
    // Filters help photographs, not palettes (see png.h); an RGB rectangle
    // keeps libspng's adaptive choice.
    if (e == 0 && indexed) e = lib->set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    // Runs of one index, the chart's white field and its strokes, are what
    // zlib's run-length strategy looks for: measured on the two golden charts,
    // it writes files 3 % smaller to 3 % larger than the default strategy in
    // a seventh of the time (1.5 ms instead of 10).
    if (e == 0 && indexed) e = lib->set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    if (e == 0) e = lib->encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);

    // One row at a time, in the file's layout: palette indices packed from
    // the most significant bit, or R, G, B bytes.
    const std::size_t row_size = indexed ? (std::size_t(width) * depth + 7) / 8 : std::size_t(width) * 3;
    std::vector<std::uint8_t> row(row_size);
    std::vector<std::uint8_t> index(indexed ? std::size_t(width) : 0);
    std::vector<std::uint32_t> words(indexed ? 0 : s.n);
    for (std::int64_t y = r.y1; y <= r.y2 && e == 0; ++y) {
        const bool on = s.row_on_surface(c, y);
        const std::size_t lead = std::size_t(s.in0 - r.x1);  // off-surface columns on the left
        if (indexed) {
            std::fill(index.begin(), index.end(), pal.black);
            if (on) {
                const std::size_t start = std::size_t(y) * std::size_t(c.width) + std::size_t(s.in0);
                if (c.px.wide()) {
                    const std::uint32_t* src = c.px.words() + start;
                    for (std::size_t k = 0; k < s.n; ++k) index[lead + k] = pal.lookup.at(src[k]);
                } else {
                    const std::uint8_t* src = c.px.indices() + start;
                    for (std::size_t k = 0; k < s.n; ++k) index[lead + k] = pal.remap[src[k]];
                }
            }
            switch (depth) {
                case 1: pack<1>(index, row); break;
                case 2: pack<2>(index, row); break;
                case 4: pack<4>(index, row); break;
                default: std::copy(index.begin(), index.end(), row.begin());
            }
        } else {
            std::fill(row.begin(), row.end(), 0);
            if (on) {
                c.read_row(int(s.in0), int(y), int(s.n), words.data());
                std::uint8_t* p = row.data() + lead * 3;
                for (std::size_t k = 0; k < s.n; ++k, p += 3) {
                    p[0] = std::uint8_t(words[k]);
                    p[1] = std::uint8_t(words[k] >> 8);
                    p[2] = std::uint8_t(words[k] >> 16);
                }
            }
        }
        e = lib->encode_row(ctx.get(), row.data(), row.size());
        if (e == SPNG_EOI) e = y == r.y2 ? 0 : SPNG_EINTERNAL;  // the last row ends the image
    }
    if (e != 0) {
        reason = stream.failed ? "the data could not be written" : lib->strerror(e);
        return false;
    }
    return true;
}

}  // namespace kit::detail
