// png_rows.cpp - the palette and the rows of a rectangle's PNG image (png_rows.h).
#include "png_rows.h"

#include <algorithm>
#include <cstdint>

namespace kit::detail {

namespace {

// Palette indices of DEPTH bits (1, 2 or 4) packed into bytes, the first
// pixel in the most significant bits; a partial last byte is padded with 0.
template <unsigned DEPTH>
void pack(const std::vector<std::uint8_t>& index, std::uint8_t* row) {
    // The depths used here divide 8, so no pixel straddles two bytes. At DEPTH 2, per_byte is 4
    // and the indices 1, 2, 3, 0 become 01 10 11 00, that is 0x6C.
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
        // Runs the full per_byte steps, not just rest, so that the pixels left over end up in the
        // high bits: at DEPTH 1, a rest of 1, 0, 1 gives 10100000.
        for (std::size_t k = 0; k < per_byte; ++k) b = b << DEPTH | (k < rest ? p[k] : 0u);
        row[whole] = std::uint8_t(b);
    }
}

}  // namespace

bool PngRows::fits(const Rect& r, std::string& reason) {
    const std::int64_t width = r.x2 - r.x1 + 1;
    const std::int64_t height = r.y2 - r.y1 + 1;
    if (width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX) return true;
    reason = "the image has no pixels or is too large for PNG";
    return false;
}

// n_ is computed from in0_ and in1_, and members are initialised in the order the class declares
// them, so n_ must stay declared after both.
PngRows::PngRows(const Canvas& c, const Rect& r)
    : c_(c), r_(r), width_(std::size_t(r.x2 - r.x1 + 1)), in0_(std::max<std::int64_t>(r.x1, 0)),
      in1_(std::min<std::int64_t>(r.x2, std::int64_t(c.width) - 1)),
      n_(in0_ <= in1_ ? std::size_t(in1_ - in0_ + 1) : 0) {
    indexed_ = collect_palette();
    if (indexed_) {
        const std::size_t n = colours_.size();
        depth_ = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
        // Rounded up to whole bytes: 10 pixels at 2 bits are 20 bits, hence 3 bytes.
        row_bytes_ = (width_ * depth_ + 7) / 8;
        index_.resize(width_);
    } else {
        // collect_palette() gave up with colours already gathered; palette() must not show them
        // for an RGB image. depth_ keeps its initial 8.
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
        std::array<bool, Pixels::kPaletteSize> used{};
        const std::int64_t y0 = std::max<std::int64_t>(r_.y1, 0), y1 = std::min<std::int64_t>(r_.y2, c.height - 1);
        for (std::int64_t y = y0; y <= y1 && n_ > 0; ++y) {
            const std::uint8_t* src = c.px.indices() + std::size_t(y) * std::size_t(c.width) + std::size_t(in0_);
            for (std::size_t k = 0; k < n_; ++k) used[src[k]] = true;
        }
        for (std::size_t k = 0; k < used.size(); ++k) {
            if (!used[k]) continue;
            (void)add(c.px.palette()[k]);  // cannot fail: at most 256 indices
            // Looked up rather than counted, because two canvas indices may hold the same colour
            // and then share one palette entry.
            remap_[k] = lookup_.at(c.px.palette()[k]);
        }
        // Black can be the 257th colour, in which case the image becomes RGB.
        if (some_off_surface && !add(0)) return false;
        black_ = some_off_surface ? lookup_.at(0) : 0;
        return true;
    }
    for (std::int64_t y = r_.y1; y <= r_.y2; ++y) {
        const bool on = n_ > 0 && y >= 0 && y < c.height;
        // Black is added where the row first shows it: here when it precedes the surface's pixels,
        // after them when only the right edge is off. This keeps the palette in order of first
        // appearance.
        if ((!on || in0_ > r_.x1) && !add(0)) return false;
        if (on) {
            const std::uint32_t* src = c.px.words() + std::size_t(y) * std::size_t(c.width) + std::size_t(in0_);
            // Differs from src[0] in one bit, so the first pixel is never skipped.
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
    // Meaningful only when on: a rectangle wholly off the surface can give a value beyond the row.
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
    std::fill(index_.begin(), index_.end(), black_);
    if (on) {
        const std::size_t start = std::size_t(y) * std::size_t(c_.width) + std::size_t(in0_);
        if (c_.px.wide()) {
            const std::uint32_t* src = c_.px.words() + start;
            // The constructor entered every colour of these pixels, so at() finds them provided
            // the canvas has not changed since.
            for (std::size_t k = 0; k < n_; ++k) index_[lead + k] = lookup_.at(src[k]);
        } else {
            const std::uint8_t* src = c_.px.indices() + start;
            for (std::size_t k = 0; k < n_; ++k) index_[lead + k] = remap_[src[k]];
        }
    }
    switch (depth_) {
        case 1: pack<1>(index_, out); break;
        case 2: pack<2>(index_, out); break;
        case 4: pack<4>(index_, out); break;
        default: std::copy(index_.begin(), index_.end(), out);
    }
}

}  // namespace kit::detail
