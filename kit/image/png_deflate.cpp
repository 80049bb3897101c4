// png_deflate.cpp - deflate's run-length parse and its blocks (png_deflate.h).
//
// The names follow the deflate format (RFC 1951); the choices that format
// leaves open (how the Huffman trees are built, how ties fall, how a code
// longer than 15 bits is cut back, when a block is stored) are made as zlib
// makes them, step for step, so that the bytes are zlib's.
#include "png_deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kit::detail {

namespace {

constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLengthCodes = 29;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;  // 286
constexpr int kDCodes = 30;
constexpr int kBlCodes = 19;
constexpr int kHeapSize = 2 * kLCodes + 1;
constexpr int kMaxBits = 15;
constexpr int kMaxBlBits = 7;
constexpr int kRep3To6 = 16, kRepZero3To10 = 17, kRepZero11To138 = 18;

constexpr std::size_t kMinMatch = 3, kMaxMatch = 258;
constexpr std::size_t kBlockSymbols = 16383;  // a symbol buffer of 2^14 entries, one kept free

constexpr int kExtraLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kExtraDistanceBits[kDCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kExtraBlBits[kBlCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr std::uint8_t kBlOrder[kBlCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The length code (0 to 28) of each match length - 3 and the first length
// - 3 of each code.
struct LengthCodes {
    std::uint8_t code[256]{};
    int base[kLengthCodes]{};
    constexpr LengthCodes() {
        int length = 0;
        for (int c = 0; c < kLengthCodes - 1; ++c) {
            base[c] = length;
            for (int k = 0; k < (1 << kExtraLengthBits[c]); ++k) code[length++] = std::uint8_t(c);
        }
        // 258 has a code of its own, which would otherwise be 284's last.
        code[255] = std::uint8_t(kLengthCodes - 1);
        base[kLengthCodes - 1] = 0;
    }
};
constexpr LengthCodes kLength;

constexpr unsigned reverse_bits(unsigned code, int len) {
    unsigned r = 0;
    for (int k = 0; k < len; ++k, code >>= 1) r = r << 1 | (code & 1u);
    return r;
}

// The codes of lengths len[0..max_code] (0: unused), canonical and bit-reversed
// for sending least significant bit first.
constexpr void make_codes(const std::uint16_t* len, int max_code, const std::uint16_t* bl_count,
                          std::uint16_t* code) {
    std::uint16_t next[kMaxBits + 1]{};
    unsigned c = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        c = (c + bl_count[bits - 1]) << 1;
        next[bits] = std::uint16_t(c);
    }
    for (int n = 0; n <= max_code; ++n) {
        if (len[n] != 0) code[n] = std::uint16_t(reverse_bits(next[len[n]]++, len[n]));
    }
}

// The fixed codes: literals and lengths of 7 to 9 bits, distances of 5.
struct FixedCodes {
    std::uint16_t llen[kLCodes + 2]{}, lcode[kLCodes + 2]{};
    std::uint16_t dlen[kDCodes]{}, dcode[kDCodes]{};
    constexpr FixedCodes() {
        std::uint16_t count[kMaxBits + 1]{};
        for (int n = 0; n < kLCodes + 2; ++n) {
            llen[n] = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
            ++count[llen[n]];
        }
        make_codes(llen, kLCodes + 1, count, lcode);
        for (int n = 0; n < kDCodes; ++n) {
            dlen[n] = 5;
            dcode[n] = std::uint16_t(reverse_bits(unsigned(n), 5));
        }
    }
};
constexpr FixedCodes kFixed;

// Bits into bytes, least significant first, through a buffer of its own.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    ~BitWriter() { drain(); }
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    void put(unsigned value, int len) {
        acc_ |= std::uint64_t(value) << n_;
        n_ += len;
        if (n_ >= 32) {
            if (used_ + 4 > sizeof buf_) drain();
            for (int k = 0; k < 4; ++k) buf_[used_++] = std::uint8_t(acc_ >> (8 * k));
            acc_ >>= 32;
            n_ -= 32;
        }
    }
    // Up to the next byte boundary, padded with 0.
    void align() {
        for (; n_ > 0; n_ -= 8, acc_ >>= 8) byte(std::uint8_t(acc_));
        n_ = 0;
        acc_ = 0;
    }
    void bytes(const std::uint8_t* p, std::size_t n) {
        drain();
        out_.insert(out_.end(), p, p + n);
    }
    void drain() {
        out_.insert(out_.end(), buf_, buf_ + used_);
        used_ = 0;
    }

private:
    void byte(std::uint8_t b) {
        if (used_ == sizeof buf_) drain();
        buf_[used_++] = b;
    }
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int n_ = 0;
    std::size_t used_ = 0;
    std::uint8_t buf_[4096];
};

// One of the three trees of a block and what its code lengths are bound by.
struct Tree {
    std::uint16_t freq[kHeapSize]{};
    std::uint16_t code[kHeapSize]{};
    std::uint16_t len[kHeapSize]{};
    std::uint16_t dad[kHeapSize]{};
    const std::uint16_t* fixed_len;  // nullptr for the tree of code lengths
    const int* extra;
    int extra_base;
    int elems;
    int max_length;
    int max_code = 0;
};

class BlockCoder {
public:
    BlockCoder()
        : ltree_{.fixed_len = kFixed.llen, .extra = kExtraLengthBits, .extra_base = kLiterals + 1,
                 .elems = kLCodes, .max_length = kMaxBits},
          dtree_{.fixed_len = kFixed.dlen, .extra = kExtraDistanceBits, .extra_base = 0, .elems = kDCodes,
                 .max_length = kMaxBits},
          bltree_{.fixed_len = nullptr, .extra = kExtraBlBits, .extra_base = 0, .elems = kBlCodes,
                  .max_length = kMaxBlBits} {
        start_block();
    }

    void literal(std::uint8_t b) { ++ltree_.freq[b]; }
    void run(std::uint8_t length_minus_3) {
        ++ltree_.freq[kLength.code[length_minus_3] + kLiterals + 1];
        ++dtree_.freq[0];
    }

    // Writes the block of symbols (covering stored_len bytes from block) and
    // starts the next.
    template <class Symbol>
    void flush(const Symbol* symbols, std::size_t count, const std::uint8_t* block, std::size_t stored_len, bool last,
               BitWriter& bits) {
        build_tree(ltree_);
        build_tree(dtree_);
        const int max_blindex = build_bl_tree();
        std::uint64_t opt_lenb = (opt_len_ + 3 + 7) >> 3;
        const std::uint64_t static_lenb = (static_len_ + 3 + 7) >> 3;
        if (static_lenb <= opt_lenb) opt_lenb = static_lenb;
        // Stored when neither code is shorter than the bytes themselves, the
        // fixed codes when they are no longer than the block's own.
        if (stored_len + 4 <= opt_lenb && stored_len <= 0xFFFF) {
            bits.put(0u + (last ? 1u : 0u), 3);
            bits.align();
            const std::uint8_t head[4] = {std::uint8_t(stored_len), std::uint8_t(stored_len >> 8),
                                          std::uint8_t(~stored_len), std::uint8_t(~stored_len >> 8)};
            bits.bytes(head, 4);
            bits.bytes(block, stored_len);
        } else if (static_lenb == opt_lenb) {
            bits.put((1u << 1) + (last ? 1u : 0u), 3);
            send_symbols(symbols, count, kFixed.lcode, kFixed.llen, kFixed.dcode, kFixed.dlen, bits);
        } else {
            bits.put((2u << 1) + (last ? 1u : 0u), 3);
            send_trees(ltree_.max_code + 1, dtree_.max_code + 1, max_blindex + 1, bits);
            send_symbols(symbols, count, ltree_.code, ltree_.len, dtree_.code, dtree_.len, bits);
        }
        start_block();
        if (last) bits.align();
    }

private:
    void start_block() {
        std::fill(ltree_.freq, ltree_.freq + kLCodes, std::uint16_t(0));
        std::fill(dtree_.freq, dtree_.freq + kDCodes, std::uint16_t(0));
        std::fill(bltree_.freq, bltree_.freq + kBlCodes, std::uint16_t(0));
        ltree_.freq[kEndBlock] = 1;
        opt_len_ = static_len_ = 0;
    }

    bool smaller(const Tree& t, int n, int m) const {
        return t.freq[n] < t.freq[m] || (t.freq[n] == t.freq[m] && depth_[n] <= depth_[m]);
    }
    void down_heap(const Tree& t, int k) {
        const int v = heap_[k];
        int j = k << 1;
        while (j <= heap_len_) {
            if (j < heap_len_ && smaller(t, heap_[j + 1], heap_[j])) ++j;
            if (smaller(t, v, heap_[j])) break;
            heap_[k] = heap_[j];
            k = j;
            j <<= 1;
        }
        heap_[k] = v;
    }

    // The Huffman code lengths of t's symbols, at most t.max_length bits, and
    // their codes; opt_len_ and static_len_ grow by the block's bits in this
    // tree's code and in the fixed one.
    void build_tree(Tree& t) {
        int max_code = -1;
        heap_len_ = 0;
        heap_max_ = kHeapSize;
        for (int n = 0; n < t.elems; ++n) {
            if (t.freq[n] != 0) {
                heap_[++heap_len_] = max_code = n;
                depth_[n] = 0;
            } else {
                t.len[n] = 0;
            }
        }
        // At least two codes, each of at least one bit.
        while (heap_len_ < 2) {
            const int node = heap_[++heap_len_] = max_code < 2 ? ++max_code : 0;
            t.freq[node] = 1;
            depth_[node] = 0;
            --opt_len_;
            if (t.fixed_len != nullptr) static_len_ -= t.fixed_len[node];
        }
        t.max_code = max_code;
        for (int n = heap_len_ / 2; n >= 1; --n) down_heap(t, n);
        int node = t.elems;
        do {
            const int n = heap_[1];
            heap_[1] = heap_[heap_len_--];
            down_heap(t, 1);
            const int m = heap_[1];
            heap_[--heap_max_] = n;
            heap_[--heap_max_] = m;
            t.freq[node] = std::uint16_t(t.freq[n] + t.freq[m]);
            depth_[node] = std::uint8_t(std::max(depth_[n], depth_[m]) + 1);
            t.dad[n] = t.dad[m] = std::uint16_t(node);
            heap_[1] = node++;
            down_heap(t, 1);
        } while (heap_len_ >= 2);
        heap_[--heap_max_] = heap_[1];
        bit_lengths(t);
        make_codes(t.len, max_code, bl_count_, t.code);
    }

    void bit_lengths(Tree& t) {
        std::fill(std::begin(bl_count_), std::end(bl_count_), std::uint16_t(0));
        t.len[heap_[heap_max_]] = 0;  // the root
        int overflow = 0;
        int h = heap_max_ + 1;
        for (; h < kHeapSize; ++h) {
            const int n = heap_[h];
            int bits = t.len[t.dad[n]] + 1;
            if (bits > t.max_length) {
                bits = t.max_length;
                ++overflow;
            }
            t.len[n] = std::uint16_t(bits);
            if (n > t.max_code) continue;  // not a leaf
            ++bl_count_[bits];
            const int xbits = n >= t.extra_base ? t.extra[n - t.extra_base] : 0;
            const std::uint64_t f = t.freq[n];
            opt_len_ += f * unsigned(bits + xbits);
            if (t.fixed_len != nullptr) static_len_ += f * unsigned(t.fixed_len[n] + xbits);
        }
        if (overflow == 0) return;
        // Codes too long: a leaf from each level below the limit moves down one.
        do {
            int bits = t.max_length - 1;
            while (bl_count_[bits] == 0) --bits;
            --bl_count_[bits];
            bl_count_[bits + 1] = std::uint16_t(bl_count_[bits + 1] + 2);
            --bl_count_[t.max_length];
            overflow -= 2;
        } while (overflow > 0);
        for (int bits = t.max_length; bits != 0; --bits) {
            int n = bl_count_[bits];
            while (n != 0) {
                const int m = heap_[--h];
                if (m > t.max_code) continue;
                if (t.len[m] != unsigned(bits)) {
                    opt_len_ += (std::uint64_t(bits) - t.len[m]) * t.freq[m];
                    t.len[m] = std::uint16_t(bits);
                }
                --n;
            }
        }
    }

    // The longest and shortest run of equal code lengths that the next run
    // may be written as, after a run of curlen ended before nextlen (curlen
    // -1 at the start): zeros run up to 138, a length repeated up to 6 after
    // itself, other lengths up to 7.
    static void run_limits(int curlen, int nextlen, int& max_count, int& min_count) {
        if (nextlen == 0) {
            max_count = 138, min_count = 3;
        } else if (curlen == nextlen) {
            max_count = 6, min_count = 3;
        } else {
            max_count = 7, min_count = 4;
        }
    }

    // The code lengths of t as runs, counted into the tree of code lengths.
    void scan_tree(Tree& t) {
        int prevlen = -1, nextlen = t.len[0], count = 0, max_count = 7, min_count = 4;
        run_limits(-1, nextlen, max_count, min_count);
        t.len[t.max_code + 1] = 0xFFFF;  // a guard
        for (int n = 0; n <= t.max_code; ++n) {
            const int curlen = nextlen;
            nextlen = t.len[n + 1];
            if (++count < max_count && curlen == nextlen) continue;
            if (count < min_count) {
                bltree_.freq[curlen] = std::uint16_t(bltree_.freq[curlen] + count);
            } else if (curlen != 0) {
                if (curlen != prevlen) ++bltree_.freq[curlen];
                ++bltree_.freq[kRep3To6];
            } else if (count <= 10) {
                ++bltree_.freq[kRepZero3To10];
            } else {
                ++bltree_.freq[kRepZero11To138];
            }
            count = 0;
            prevlen = curlen;
            run_limits(curlen, nextlen, max_count, min_count);
        }
    }

    void send_tree(const Tree& t, BitWriter& bits) const {
        int prevlen = -1, nextlen = t.len[0], count = 0, max_count = 7, min_count = 4;
        run_limits(-1, nextlen, max_count, min_count);
        const auto send = [&](int c) { bits.put(bltree_.code[c], bltree_.len[c]); };
        for (int n = 0; n <= t.max_code; ++n) {
            const int curlen = nextlen;
            nextlen = t.len[n + 1];  // the guard of scan_tree ends the last run
            if (++count < max_count && curlen == nextlen) continue;
            if (count < min_count) {
                do send(curlen);
                while (--count != 0);
            } else if (curlen != 0) {
                if (curlen != prevlen) {
                    send(curlen);
                    --count;
                }
                send(kRep3To6);
                bits.put(unsigned(count - 3), 2);
            } else if (count <= 10) {
                send(kRepZero3To10);
                bits.put(unsigned(count - 3), 3);
            } else {
                send(kRepZero11To138);
                bits.put(unsigned(count - 11), 7);
            }
            count = 0;
            prevlen = curlen;
            run_limits(curlen, nextlen, max_count, min_count);
        }
    }

    int build_bl_tree() {
        scan_tree(ltree_);
        scan_tree(dtree_);
        build_tree(bltree_);
        int max_blindex = kBlCodes - 1;
        for (; max_blindex >= 3; --max_blindex) {
            if (bltree_.len[kBlOrder[max_blindex]] != 0) break;
        }
        opt_len_ += 3 * (std::uint64_t(max_blindex) + 1) + 5 + 5 + 4;
        return max_blindex;
    }

    void send_trees(int lcodes, int dcodes, int blcodes, BitWriter& bits) const {
        bits.put(unsigned(lcodes - 257), 5);
        bits.put(unsigned(dcodes - 1), 5);
        bits.put(unsigned(blcodes - 4), 4);
        for (int rank = 0; rank < blcodes; ++rank) bits.put(bltree_.len[kBlOrder[rank]], 3);
        send_tree(ltree_, bits);
        send_tree(dtree_, bits);
    }

    template <class Symbol>
    static void send_symbols(const Symbol* symbols, std::size_t count, const std::uint16_t* lcode,
                             const std::uint16_t* llen, const std::uint16_t* dcode, const std::uint16_t* dlen,
                             BitWriter& bits) {
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned v = symbols[k].value;
            if (!symbols[k].run) {
                bits.put(lcode[v], llen[v]);
                continue;
            }
            const int c = kLength.code[v];
            bits.put(lcode[c + kLiterals + 1], llen[c + kLiterals + 1]);
            if (kExtraLengthBits[c] != 0) bits.put(v - unsigned(kLength.base[c]), kExtraLengthBits[c]);
            bits.put(dcode[0], dlen[0]);  // distance 1: code 0, no extra bits
        }
        bits.put(lcode[kEndBlock], llen[kEndBlock]);
    }

    Tree ltree_, dtree_, bltree_;
    int heap_[kHeapSize]{};
    int heap_len_ = 0, heap_max_ = 0;
    std::uint8_t depth_[kHeapSize]{};
    std::uint16_t bl_count_[kMaxBits + 1]{};
    std::uint64_t opt_len_ = 0, static_len_ = 0;  // bits of the block, unsigned as zlib counts them
};

// How many of p[0, limit) equal b.
std::size_t run_of(const std::uint8_t* p, std::size_t limit, std::uint8_t b) {
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = b * 0x0101010101010101ull;
        for (; k + 8 <= limit; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + k, 8);
            if (w != pattern) return k + std::size_t(std::countr_zero(w ^ pattern) / 8);
        }
    }
    while (k < limit && p[k] == b) ++k;
    return k;
}

}  // namespace

void RunDeflate::compress(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out) {
    out.push_back(0x78);  // deflate, 32 KB window
    out.push_back(0x01);  // the fastest of compressors, check bits
    symbols_.resize(kBlockSymbols);
    Symbol* const symbols = symbols_.data();
    BitWriter bits(out);
    BlockCoder coder;

    // zlib stores a block only while its start is still in its sliding
    // window (32 KB behind the parse at least); a block that spans more than
    // that has runs in it, which make its codes shorter than its bytes, so
    // here every block may be stored.
    std::size_t pos = 0, block = 0, count = 0;
    // The Adler-32 of the data, a run at a time: L bytes of v add L v to the
    // first sum and L times the first sum plus v L (L + 1) / 2 to the second.
    // The sums are taken modulo 65521 only when they grow large.
    std::uint64_t a = 1, b = 0;
    constexpr std::uint32_t kAdler = 65521;
    while (pos < n) {
        const std::uint8_t v = data[pos];
        std::size_t run = 0;
        if (pos > 0 && v == data[pos - 1] && n - pos >= kMinMatch)
            run = run_of(data + pos, std::min(kMaxMatch, n - pos), v);
        if (run >= kMinMatch) {
            symbols[count++] = {std::uint8_t(run - kMinMatch), true};
            coder.run(std::uint8_t(run - kMinMatch));
            pos += run;
            b += run * a + std::uint64_t(v) * (run * (run + 1) / 2);
            a += run * v;
        } else {
            symbols[count++] = {v, false};
            coder.literal(v);
            ++pos;
            a += v;
            b += a;
        }
        if (a >= (1ull << 31) || b >= (1ull << 62)) {
            a %= kAdler;
            b %= kAdler;
        }
        if (count == kBlockSymbols) {
            coder.flush(symbols, count, data + block, pos - block, false, bits);
            block = pos;
            count = 0;
        }
    }
    coder.flush(symbols, count, data + block, pos - block, true, bits);
    bits.drain();
    const std::uint32_t check = std::uint32_t(b % kAdler) << 16 | std::uint32_t(a % kAdler);
    const std::uint8_t tail[4] = {std::uint8_t(check >> 24), std::uint8_t(check >> 16), std::uint8_t(check >> 8),
                                  std::uint8_t(check)};
    out.insert(out.end(), tail, tail + 4);
}

}  // namespace kit::detail
