// test_png_deflate.cpp - the run-length deflater writes zlib's bytes.
//
// Each input of a table is compressed by RunDeflate and by zlib itself with
// the settings the deflater stands for (default level, 15 window bits,
// memory level 8, Z_RLE, the data in one call): the streams must be equal,
// byte for byte, and inflate back to the input. The table reaches every path
// of the encoder: literals only (stored blocks), long runs (blocks of 16,383
// run symbols, the window sliding), runs of every length 1 to 300 around the
// 3 and 258 limits, literals of Fibonacci frequencies (codes cut back to 15
// bits), the symbol buffer filling exactly at the end (an empty last block),
// noise after runs in a block longer than zlib's window,
// and the empty and one-byte inputs. The deflater, used again, gives the
// same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "png_deflate.h"
#include "random.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes zlib_rle(const Bytes& data) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    Bytes out(deflateBound(&s, uLong(data.size())));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes inflated(const Bytes& z, std::size_t size) {
    Bytes out(size + 1);
    uLongf n = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, z.data(), uLong(z.size())), Z_OK);
    out.resize(n);
    return out;
}

struct Input {
    const char* name;
    Bytes (*make)();
};

void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }

Bytes random_bytes(std::size_t n, int alphabet, std::uint64_t seed) {
    dztest::SplitMix64 rng{seed};
    Bytes b(n);
    for (std::uint8_t& x : b) x = std::uint8_t(rng.below(alphabet));
    return b;
}

// Bytes that never repeat the one before: every byte a literal.
Bytes literals(std::size_t n) {
    Bytes b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = std::uint8_t(k * 7 % 251);
    return b;
}

const Input kInputs[] = {
    {"empty", [] { return Bytes{}; }},
    {"one_byte", [] { return Bytes{42}; }},
    {"two_equal_bytes", [] { return Bytes{5, 5}; }},
    {"zeros_of_a_megabyte", [] { return Bytes(1u << 20, 0); }},
    {"random_bytes_stored", [] { return random_bytes(200000, 256, 1); }},
    {"four_values_random", [] { return random_bytes(150000, 4, 2); }},
    {"runs_of_every_length",
     [] {
         // Runs of 1 to 300 bytes, each value unlike the one before, twice over.
         Bytes b;
         std::uint8_t v = 0;
         for (int pass = 0; pass < 2; ++pass)
             for (int len = 1; len <= 300; ++len) {
                 v = std::uint8_t(v + 1 + len % 3);
                 b.insert(b.end(), std::size_t(len), v);
             }
         return b;
     }},
    {"random_runs_and_literals",
     [] {
         dztest::SplitMix64 rng{3};
         Bytes b;
         while (b.size() < 300000) {
             const int len = rng.chance(50) ? 1 + rng.below(3) : 1 + rng.below(600);
             b.insert(b.end(), std::size_t(len), std::uint8_t(rng.below(6)));
         }
         return b;
     }},
    {"fibonacci_frequencies",
     [] {
         // Literals 1, 2, 3, 5, 8 ... 4181 times, no byte like the one before:
         // with the end of block (once), a Huffman tree 18 levels deep, cut to 15.
         std::vector<int> left = {1, 2};
         while (left.size() < 18) left.push_back(left[left.size() - 1] + left[left.size() - 2]);
         Bytes b;
         int last = -1;
         for (;;) {
             int pick = -1;
             for (int k = 0; k < int(left.size()); ++k)
                 if (k != last && left[std::size_t(k)] > 0 && (pick < 0 || left[std::size_t(k)] > left[std::size_t(pick)]))
                     pick = k;
             if (pick < 0) break;
             --left[std::size_t(pick)];
             b.push_back(std::uint8_t(pick * 13));
             last = pick;
         }
         return b;
     }},
    {"symbol_buffer_full_at_the_end", [] { return literals(16383); }},
    {"symbol_buffer_full_and_one_more", [] { return literals(16384); }},
    {"two_blocks_of_literals", [] { return literals(2 * 16383); }},
    {"runs_then_incompressible",
     [] {
         // 200 runs of 258 and a stretch of noise in one block of 68 kB.
         Bytes b;
         for (int k = 0; k < 200; ++k) b.insert(b.end(), 258, std::uint8_t(k % 2));
         Bytes noise = random_bytes(70000, 256, 5);
         b.insert(b.end(), noise.begin(), noise.end());
         return b;
     }},
    {"chart_like_rows",
     [] {
         // Rows of 249 bytes, a filter byte 0 and mostly 0 with a few marks.
         dztest::SplitMix64 rng{6};
         Bytes b;
         for (int y = 0; y < 621; ++y) {
             b.push_back(0);
             for (int x = 0; x < 248; ++x) b.push_back(rng.chance(8) ? std::uint8_t(1 << (2 * rng.below(4))) : 0);
         }
         return b;
     }},
};

class RunDeflateBytes : public testing::TestWithParam<Input> {};

TEST_P(RunDeflateBytes, EqualZlibsAndInflateToTheInput) {
    const Bytes data = GetParam().make();
    const Bytes want = zlib_rle(data);
    kit::detail::RunDeflate deflate;
    Bytes got;
    deflate.compress(data.data(), data.size(), got);
    ASSERT_EQ(got.size(), want.size());
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_EQ(diff.first - got.begin(), std::ptrdiff_t(got.size())) << "first byte unlike zlib's";
    EXPECT_EQ(inflated(got, data.size()), data);

    // Again on the same deflater, after the stream already in out.
    Bytes twice = {1, 2, 3};
    deflate.compress(data.data(), data.size(), twice);
    EXPECT_TRUE(std::equal(twice.begin() + 3, twice.end(), want.begin(), want.end()));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RunDeflateBytes, testing::ValuesIn(kInputs),
                         [](const testing::TestParamInfo<Input>& p) { return std::string(p.param.name); });

}  // namespace
