// png_spng.cpp - the PNG encoder of the chart on Linux: an indexed image
// written here, its rows compressed by png_deflate.h; an RGB one over libspng.
//
// libspng is opened at run time, on the first RGB image a process writes: a
// chart is indexed, and linking it would load it and zlib into every run at
// start.
#include "png.h"

#include <spng.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dynlib.h"
#include "png_rows.h"

namespace kit::detail {

namespace {

// The CRC-32 of the PNG's chunks (the polynomial of ISO 3309), a table of a
// byte at a time: a chart's file is some 20 kB.
struct CrcTable {
    std::array<std::uint32_t, 256> t{};
    constexpr CrcTable() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
    }
};
constexpr CrcTable kCrc;

std::uint32_t crc_update(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    crc = ~crc;
    for (std::size_t k = 0; k < n; ++k) crc = kCrc.t[(crc ^ p[k]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// One chunk: its length, type, data and CRC.
bool write_chunk(ByteSink& out, const char* type, const std::uint8_t* data, std::size_t n) {
    std::uint8_t head[8];
    put_be32(head, std::uint32_t(n));
    std::memcpy(head + 4, type, 4);
    std::uint8_t crc[4];
    put_be32(crc, crc_update(crc_update(0, head + 4, 4), data, n));
    return out.write(head, 8) && (n == 0 || out.write(data, n)) && out.write(crc, 4);
}

// The IDAT chunks hold 8 kB of the stream each, the last one the rest.
constexpr std::size_t kIdatBytes = 8192;

// The file of an indexed image: signature, header, palette, the rows
// unfiltered in one zlib stream, end.
bool write_indexed(ByteSink& out, PngRows& rows, PngBuffers& buffers, std::string& reason) {
    const std::size_t stride = rows.row_bytes() + 1;
    try {
        buffers.rows.resize(stride * rows.height());
        rows.image(buffers.rows.data());
        buffers.stream.clear();
        buffers.deflate.compress(buffers.rows.data(), buffers.rows.size(), buffers.stream);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t ihdr[13]{};
    put_be32(ihdr, rows.width());
    put_be32(ihdr + 4, rows.height());
    ihdr[8] = std::uint8_t(rows.depth());
    ihdr[9] = 3;  // indexed colour; compression, filter method and interlace 0
    std::uint8_t plte[3 * 256];
    const std::vector<std::uint32_t>& palette = rows.palette();
    for (std::size_t k = 0; k < palette.size(); ++k) {  // 0x00BBGGRR
        plte[3 * k] = std::uint8_t(palette[k]);
        plte[3 * k + 1] = std::uint8_t(palette[k] >> 8);
        plte[3 * k + 2] = std::uint8_t(palette[k] >> 16);
    }
    bool ok = out.write(kSignature, sizeof kSignature) && write_chunk(out, "IHDR", ihdr, sizeof ihdr) &&
              write_chunk(out, "PLTE", plte, 3 * palette.size());
    const std::vector<std::uint8_t>& z = buffers.stream;
    for (std::size_t at = 0; ok && at < z.size(); at += kIdatBytes)
        ok = write_chunk(out, "IDAT", z.data() + at, std::min(kIdatBytes, z.size() - at));
    ok = ok && write_chunk(out, "IEND", nullptr, 0);
    if (!ok) reason = "the data could not be written";
    return ok;
}

// The functions of libspng the encoder calls, their types from its header.
struct Spng {
    decltype(&::spng_ctx_new) ctx_new = nullptr;
    decltype(&::spng_ctx_free) ctx_free = nullptr;
    decltype(&::spng_set_png_stream) set_png_stream = nullptr;
    decltype(&::spng_set_ihdr) set_ihdr = nullptr;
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

bool encode_png(ByteSink& out, const Canvas& c, const Rect& r, std::string& reason, PngBuffers& buffers) {
    if (!PngRows::fits(r, reason)) return false;
    PngRows rows(c, r);
    if (rows.indexed()) return write_indexed(out, rows, buffers, reason);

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
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;

    int e = lib->set_png_stream(ctx.get(), write_to_sink, &stream);
    if (e == 0) e = lib->set_ihdr(ctx.get(), &ihdr);
    // An RGB rectangle keeps libspng's adaptive filters and zlib's defaults.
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
