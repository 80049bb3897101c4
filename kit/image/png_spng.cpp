// png.cpp - the PNG encoder of the chart, over libspng.
//
// libspng is opened at run time, on the first PNG a process writes: the
// dialogue and a BMP-only batch never write one, and linking it would load it
// and zlib into every run at start.
#include "png.h"

#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dynlib.h"
#include "png_rows.h"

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

}  // namespace

bool encode_png(ByteSink& out, const Canvas& c, const Rect& r, std::string& reason) {
    if (!PngRows::fits(r, reason)) return false;
    PngRows rows(c, r);
    const bool indexed = rows.indexed();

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
    ihdr.width = rows.width();
    ihdr.height = rows.height();
    ihdr.bit_depth = std::uint8_t(rows.depth());
    ihdr.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;

    int e = lib->set_png_stream(ctx.get(), write_to_sink, &stream);
    if (e == 0) e = lib->set_ihdr(ctx.get(), &ihdr);
    if (e == 0 && indexed) {
        spng_plte plte{};
        plte.n_entries = std::uint32_t(rows.palette().size());
        for (std::size_t k = 0; k < rows.palette().size(); ++k) {
            const std::uint32_t rgb = rows.palette()[k];  // 0x00BBGGRR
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

    // One row at a time, in the file's layout.
    std::vector<std::uint8_t> row(rows.row_bytes());
    for (std::int64_t y = r.y1; y <= r.y2 && e == 0; ++y) {
        rows.row(y, row.data());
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
