// png_deflate.h - the zlib stream of an indexed PNG's rows: runs of one byte.
//
// A chart's rows are long runs of one palette index (its white field, the
// flat parts of the maps, the margins). The stream is deflate's run-length
// parse: at each byte, the bytes equal to the one before it (3 to 258 of
// them) become a match at distance 1, any other byte a literal, and every
// 16,383 symbols close a block. Each block is written with the Huffman codes
// of its own symbols, the fixed codes or as stored bytes, whichever is
// shortest, and the stream has the two-byte header of a 32 KB window and the
// Adler-32 of the data at its end.
//
// The parse, the blocks and the codes are those of zlib 1.2 on the same
// bytes (deflateInit2 with the default level, 15 window bits, memory level 8
// and the Z_RLE strategy, the data in one call with Z_FINISH): the stream is
// byte for byte zlib's, so a PNG written here equals the one libspng wrote
// with those settings, at a fraction of the work. The runs are found a word
// at a time and the codes built once per block, where zlib steps byte by
// byte through a sliding window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit::detail {

class RunDeflate {
public:
    // Appends the zlib stream of data[0, n) to out. The symbol buffer is
    // kept from call to call, so a deflater that serves file after file
    // allocates nothing once it has seen the first.
    void compress(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out);

private:
    // A symbol: a literal byte (distance 0) or a run's length - 3 (distance 1).
    struct Symbol {
        std::uint8_t value;
        bool run;
    };
    std::vector<Symbol> symbols_;
};

}  // namespace kit::detail
