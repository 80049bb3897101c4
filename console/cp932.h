// cp932.h - the program's own Japanese texts in both of their forms, made at
// build time: the code page 932 (Shift JIS) bytes the program is written in,
// and the same text in UTF-8, for a terminal whose character set is not
// Shift JIS. The compiler converts the bytes through the table below, which
// holds the characters the program's texts use; a text with a character
// outside it does not compile (add the character's code and its Unicode
// value; the console tests check every entry against iconv's conversion).
// Bytes 0x00..0x7F are ASCII in code page 932, the backslash included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

namespace detail {

struct Cp932Character {
    std::uint16_t code;  // lead byte, then trail byte
    char32_t unicode;
};

// The two-byte characters of the program's texts, by code: 、。ー＊, the
// hiragana, the katakana and the kanji of the banner and the prompt.
inline constexpr Cp932Character kProgramCharacters[] = {
    {0x8141, 0x3001}, {0x8142, 0x3002}, {0x815B, 0x30FC}, {0x8196, 0xFF0A}, {0x82A0, 0x3042},
    {0x82A2, 0x3044}, {0x82A9, 0x304B}, {0x82AA, 0x304C}, {0x82AD, 0x304F}, {0x82B1, 0x3053},
    {0x82B3, 0x3055}, {0x82B5, 0x3057}, {0x82B7, 0x3059}, {0x82BE, 0x3060}, {0x82C4, 0x3066},
    {0x82C5, 0x3067}, {0x82C6, 0x3068}, {0x82C9, 0x306B}, {0x82CC, 0x306E}, {0x82CD, 0x306F},
    {0x82DF, 0x3081}, {0x82E0, 0x3082}, {0x82E9, 0x308B}, {0x82F0, 0x3092}, {0x8340, 0x30A1},
    {0x8343, 0x30A4}, {0x8348, 0x30A9}, {0x834F, 0x30B0}, {0x835E, 0x30BF}, {0x835F, 0x30C0},
    {0x8366, 0x30C7}, {0x8368, 0x30C9}, {0x8374, 0x30D5}, {0x8375, 0x30D6}, {0x8376, 0x30D7},
    {0x8380, 0x30E0}, {0x8389, 0x30E9}, {0x838B, 0x30EB}, {0x838D, 0x30ED}, {0x88F6, 0x56E0},
    {0x89D7, 0x8377}, {0x8A6D, 0x78BA}, {0x8AD4, 0x9593}, {0x8B81, 0x6C42}, {0x8E71, 0x5B50},
    {0x8EA6, 0x793A}, {0x8EE5, 0x4E3B}, {0x9053, 0x5FC3}, {0x90AC, 0x6210}, {0x914F, 0x524D},
    {0x91B1, 0x7D9A}, {0x91BD, 0x591A}, {0x93AE, 0x52D5}, {0x93FC, 0x5165}, {0x9446, 0x8A8D},
    {0x948F, 0x62CD}, {0x955C, 0x8868}, {0x9562, 0x79D2}, {0x9589, 0x8CA0}, {0x95AA, 0x5206},
    {0x97CA, 0x91CF}, {0x97CD, 0x529B}, {0x9841, 0x9023},
};

consteval bool program_characters_take_three_bytes() {
    for (const Cp932Character& c : kProgramCharacters)
        if (c.unicode < 0x800 || c.unicode > 0xFFFF || (c.unicode >= 0xD800 && c.unicode <= 0xDFFF)) return false;
    return true;
}
static_assert(program_characters_take_three_bytes(), "each character is three bytes of UTF-8 (ProgramText::put)");

// A text's byte, a lead byte or a character that the table lacks, or a lead
// byte at a text's end: not a text the program can be built with.
inline void not_in_program_characters() {}

consteval char32_t program_character(unsigned char lead, unsigned char trail) {
    const std::uint16_t code = std::uint16_t(lead << 8 | trail);
    for (const Cp932Character& c : kProgramCharacters)
        if (c.code == code) return c.unicode;
    not_in_program_characters();  // not a constant expression: the build stops here
    return 0;
}

}  // namespace detail

// A text of the program's own bytes, N of them, and its UTF-8 form. Made by
// the compiler only: constexpr ProgramText T{"\x82\xb1..."};
template <std::size_t N>
class ProgramText {
public:
    consteval explicit ProgramText(const char (&bytes)[N + 1]) {
        for (std::size_t k = 0; k < N; ++k) cp932_[k] = bytes[k];
        for (std::size_t k = 0; k < N; ++k) {
            const auto lead = static_cast<unsigned char>(bytes[k]);
            if (lead < 0x80) {
                utf8_[utf8_size_++] = bytes[k];
                continue;
            }
            if (k + 1 == N) detail::not_in_program_characters();
            put(detail::program_character(lead, static_cast<unsigned char>(bytes[++k])));
        }
    }
    constexpr std::string_view cp932() const { return {cp932_.data(), N}; }
    constexpr std::string_view utf8() const { return {utf8_.data(), utf8_size_}; }

private:
    // Every character in the table lies in U+0800..U+FFFF: three bytes of
    // UTF-8 for two of code page 932.
    consteval void put(char32_t c) {
        utf8_[utf8_size_++] = static_cast<char>(0xE0 | (c >> 12));
        utf8_[utf8_size_++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8_[utf8_size_++] = static_cast<char>(0x80 | (c & 0x3F));
    }

    std::array<char, N> cp932_{};
    std::array<char, N + N / 2 + 1> utf8_{};
    std::size_t utf8_size_ = 0;
};

template <std::size_t M>
ProgramText(const char (&)[M]) -> ProgramText<M - 1>;

}  // namespace console
