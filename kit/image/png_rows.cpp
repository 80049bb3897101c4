// png_rows.cpp - the palette and the rows of a rectangle's PNG image (png_rows.h).
#include "png_rows.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kit::detail {

bool PngRows::fits(const Rect& r, std::string& reason) {
    const std::int64_t width = r.x2 - r.x1 + 1;
    const std::int64_t height = r.y2 - r.y1 + 1;
    if (width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX) return true;
    reason = "the image has no pixels or is too large for PNG";
    return false;
}

PngRows::PngRows(const Canvas& c, const Rect& r)
    : c_(c), r_(r), width_(std::size_t(r.x2 - r.x1 + 1)), in0_(std::max<std::int64_t>(r.x1, 0)),
      in1_(std::min<std::int64_t>(r.x2, std::int64_t(c.width) - 1)),
      n_(in0_ <= in1_ ? std::size_t(in1_ - in0_ + 1) : 0) {
    indexed_ = collect_palette();
    if (indexed_) {
        const std::size_t n = colours_.size();
        depth_ = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
        row_bytes_ = (width_ * depth_ + 7) / 8;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t acc = 0;
            for (int k = 0; k < 8; ++k) acc = acc << depth_ | i;
            for (unsigned j = 0; j < depth_; ++j) eight_[i][j] = std::uint8_t(acc >> (8 * (depth_ - 1 - j)));
        }
    } else {
        colours_.clear();
        row_bytes_ = width_ * 3;
        words_.resize(n_);
    }
}

// A known colour is accepted even when the palette is full, so the lookup comes before the size
// test. The limit of 256 also keeps each new index within a byte.
bool PngRows::add(std::uint32_t rgb) {
    if (lookup_.find(rgb) != lookup_.end()) return true;
    if (colours_.size() == 256) return false;
    lookup_.emplace(rgb, std::uint8_t(colours_.size()));
    colours_.push_back(rgb);
    return true;
}

// The rectangle's colours as a palette, or false when it holds more than 256.
bool PngRows::collect_palette() {
    const Canvas& c = c_;
    const bool some_off_surface = n_ < width_ || r_.y1 < 0 || r_.y2 >= c.height;
    if (!c.px.wide()) {
        // Every index in the rectangle is one of the canvas's colours() in
        // use: once each has been met, the rest cannot add one.
        std::array<bool, Pixels::kPaletteSize> used{};
        std::size_t met = 0;
        const std::size_t in_use = c.px.colours();
        const auto meet = [&](std::uint8_t k) {
            if (!used[k]) {
                used[k] = true;
                ++met;
            }
        };
        const std::int64_t y0 = std::max<std::int64_t>(r_.y1, 0), y1 = std::min<std::int64_t>(r_.y2, c.height - 1);
        const std::uint8_t* above = nullptr;
        for (std::int64_t y = y0; y <= y1 && n_ > 0 && met < in_use; ++y) {
            const std::uint8_t* src = c.px.indices() + std::size_t(y) * std::size_t(c.width) + std::size_t(in0_);
            if (above != nullptr && std::memcmp(src, above, n_) == 0) continue;
            above = src;
            std::size_t k = 0;
            std::uint64_t last = 0;
            for (bool first = true; k + 8 <= n_; k += 8, first = false) {
                std::uint64_t w;
                std::memcpy(&w, src + k, 8);
                if (!first && w == last) continue;
                last = w;
                for (std::size_t j = 0; j < 8; ++j) meet(src[k + j]);
            }
            for (; k < n_; ++k) meet(src[k]);
        }
        identity_ = true;
        for (std::size_t k = 0; k < used.size(); ++k) {
            if (!used[k]) continue;
            (void)add(c.px.palette()[k]);  // cannot fail: at most 256 indices
            remap_[k] = lookup_.at(c.px.palette()[k]);
            identity_ = identity_ && remap_[k] == k;
        }
        if (some_off_surface && !add(0)) return false;
        black_ = some_off_surface ? lookup_.at(0) : 0;
        return true;
    }
    for (std::int64_t y = r_.y1; y <= r_.y2; ++y) {
        const bool on = n_ > 0 && y >= 0 && y < c.height;
        if ((!on || in0_ > r_.x1) && !add(0)) return false;
        if (on) {
            const std::uint32_t* src = c.px.words() + std::size_t(y) * std::size_t(c.width) + std::size_t(in0_);
            std::uint32_t last = src[0] ^ 1u;  // runs of one colour are looked up once
            for (std::size_t k = 0; k < n_; ++k) {
                if (src[k] == last) continue;
                last = src[k];
                if (!add(last)) return false;
            }
        }
        if (on && in1_ < r_.x2 && !add(0)) return false;
    }
    black_ = some_off_surface ? lookup_.at(0) : 0;
    return true;
}

void PngRows::row(std::int64_t y, std::uint8_t* out) {
    const bool on = n_ > 0 && y >= 0 && y < c_.height;
    const std::size_t lead = std::size_t(in0_ - r_.x1);  // off-surface columns on the left
    if (!indexed_) {
        std::fill(out, out + row_bytes_, std::uint8_t(0));
        if (!on) return;
        c_.read_row(int(in0_), int(y), int(n_), words_.data());
        std::uint8_t* p = out + lead * 3;
        for (std::size_t k = 0; k < n_; ++k, p += 3) {
            p[0] = std::uint8_t(words_[k]);
            p[1] = std::uint8_t(words_[k] >> 8);
            p[2] = std::uint8_t(words_[k] >> 16);
        }
        return;
    }
    indexed_row(y, out);
}

bool PngRows::same_as_row_above(std::int64_t y) const {
    const bool on = on_surface(y);
    if (on != on_surface(y - 1)) return false;
    if (!on) return true;
    const std::size_t start = std::size_t(y) * std::size_t(c_.width) + std::size_t(in0_);
    const std::size_t above = start - std::size_t(c_.width);
    if (c_.px.wide()) return std::memcmp(c_.px.words() + start, c_.px.words() + above, n_ * 4) == 0;
    return std::memcmp(c_.px.indices() + start, c_.px.indices() + above, n_) == 0;
}

namespace {

// Eight palette indices of D bits, the first in the lowest byte of w, packed
// into D bytes, the first pixel in the most significant bits.
template <unsigned D>
void pack8(std::uint64_t w, std::uint8_t* o) {
    if constexpr (D == 1) {
        // Each index's bit lands in the top byte, in order, and no two
        // others meet (so nothing carries into it).
        o[0] = std::uint8_t((w * 0x8040201008040201ull) >> 56);
    } else if constexpr (D == 2) {
        // Four indices of 2 bits in a 32-bit half: the same, at bits 24 to 31.
        constexpr std::uint64_t m = (1ull << 30) | (1ull << 20) | (1ull << 10) | 1u;
        o[0] = std::uint8_t(((w & 0xFFFFFFFFu) * m) >> 24);
        o[1] = std::uint8_t(((w >> 32) * m) >> 24);
    } else if constexpr (D == 4) {
        const std::uint64_t pairs = (w & 0x000F000F000F000Full) << 4 | ((w >> 8) & 0x000F000F000F000Full);
        for (unsigned j = 0; j < 4; ++j) o[j] = std::uint8_t(pairs >> (16 * j));
    } else {
        for (unsigned j = 0; j < 8; ++j) o[j] = std::uint8_t(w >> (8 * j));
    }
}

// Eight bytes from p, the first in the lowest byte.
std::uint64_t load8(const std::uint8_t* p) {
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, 8);
    } else {
        for (unsigned j = 0; j < 8; ++j) w |= std::uint64_t(p[j]) << (8 * j);
    }
    return w;
}

}  // namespace

void PngRows::indexed_row(std::int64_t y, std::uint8_t* out) const {
    switch (depth_) {
        case 1: indexed_row<1>(y, out); break;
        case 2: indexed_row<2>(y, out); break;
        case 4: indexed_row<4>(y, out); break;
        default: indexed_row<8>(y, out);
    }
}

// Eight pixels at a time, D bytes of them: from eight_ when they are all of
// one colour (or all off the surface), packed from the canvas's indices when
// these are the palette's, else index by index.
template <unsigned D>
void PngRows::indexed_row(std::int64_t y, std::uint8_t* out) const {
    const bool on = on_surface(y);
    const std::size_t lead = std::size_t(in0_ - r_.x1);  // off-surface columns on the left
    const std::size_t end = on ? lead + n_ : 0;          // the row's columns [lead, end) lie on the surface
    const std::size_t start = on ? std::size_t(y) * std::size_t(c_.width) + std::size_t(in0_) : 0;
    const std::uint8_t* narrow = on && !c_.px.wide() ? c_.px.indices() + start : nullptr;
    const std::uint32_t* words = on && c_.px.wide() ? c_.px.words() + start : nullptr;
    const auto index_at = [&](std::size_t x) -> std::uint64_t {
        if (x < lead || x >= end) return black_;
        return narrow != nullptr ? remap_[narrow[x - lead]] : lookup_.at(words[x - lead]);
    };
    std::uint8_t* o = out;
    std::size_t x = 0;
    const auto group = [&] {  // the eight pixels from x, any of them off the surface or in words
        if (!on) {
            std::memcpy(o, eight_[black_].data(), D);
            return;
        }
        std::uint64_t w = 0;
        for (unsigned k = 0; k < 8; ++k) w |= index_at(x + k) << (8 * k);
        pack8<D>(w, o);
    };
    for (; x + 8 <= width_ && (narrow == nullptr || x < lead); x += 8, o += D) group();
    if (narrow != nullptr) {
        // The groups wholly on the surface.
        const std::uint8_t* p = narrow + (x - lead);
        if (identity_) {
            for (; x + 8 <= end; x += 8, o += D, p += 8) pack8<D>(load8(p), o);
        } else {
            for (; x + 8 <= end; x += 8, o += D, p += 8) {
                std::uint64_t w = load8(p);
                if (w == (w & 0xFFu) * 0x0101010101010101ull) {
                    std::memcpy(o, eight_[remap_[w & 0xFFu]].data(), D);
                    continue;
                }
                w = 0;
                for (unsigned k = 0; k < 8; ++k) w |= std::uint64_t(remap_[p[k]]) << (8 * k);
                pack8<D>(w, o);
            }
        }
    }
    for (; x + 8 <= width_; x += 8, o += D) group();
    if (x < width_) {  // a partial group, padded with index 0
        const std::size_t rest = width_ - x;
        std::uint64_t w = 0;
        for (unsigned k = 0; k < rest; ++k) w |= index_at(x + k) << (8 * k);
        std::uint8_t last[D];
        pack8<D>(w, last);
        std::memcpy(o, last, (rest * D + 7) / 8);
    }
}

void PngRows::image(std::uint8_t* out) {
    const std::size_t stride = row_bytes_ + 1;
    for (std::int64_t y = r_.y1; y <= r_.y2; ++y, out += stride) {
        out[0] = 0;
        if (y > r_.y1 && same_as_row_above(y)) {
            std::memcpy(out + 1, out + 1 - stride, row_bytes_);
        } else {
            indexed_row(y, out + 1);
        }
    }
}

}  // namespace kit::detail
