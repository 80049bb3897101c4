// test_chart_title.cpp - the chart's title as characters: the command line
// makes it from a file's stem in the locale's character set (a byte of no
// character U+FFFD), and the chart page hands such a title to the chart as
// characters, all of them where the chart measures none reaching the labels
// (a recording chart measures nothing), while a title of bytes (the
// dialogue's) stays bytes, its first 7.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_chart.h"
#include "character_locale.h"
#include "chartpage.h"
#include "cli.h"

using dztest::Kind;
using dztest::Op;

namespace {

// The first text the page draws, its title: the op that carries it.
Op title_op(ChartTitle title) {
    dztest::RecordingChart chart;
    console::LineCollector out;
    MapValues IFL;
    MapGrid MAPV;
    detail::draw_chart_page(chart, out, IFL, title, "x.bmp", MAPV);
    for (const Op& op : chart.ops)
        if (op.kind == Kind::text || op.kind == Kind::characters) return op;
    return {Kind::clear, 0, 0, {}};
}

TEST(ChartTitle, ThePageDrawsCharactersAsCharactersAndBytesAsBytes) {
    const struct {
        std::u32string title, drawn;
    } cases[] = {
        {U"\u03A9\u03BC\u03AD\u03B3\u03B1-12345", U"\u03A9\u03BC\u03AD\u03B3\u03B1-12345"},  // past 7
        {U"\u5409\uFFFD", U"\u5409\uFFFD"},
        {U"", U""},
    };
    for (const auto& c : cases) {
        const Op op = title_op(std::u32string_view(c.title));
        EXPECT_EQ(op.kind, Kind::characters);
        EXPECT_EQ(op.characters, c.drawn);
    }
    const Op bytes = title_op(std::string_view("abcdefghij  "));
    EXPECT_EQ(bytes.kind, Kind::text);
    EXPECT_EQ(bytes.text, "abcdefg");
}

struct StemCase {
    std::string file;
    std::u32string title;
};

std::vector<std::u32string> titles_of(const std::vector<StemCase>& cases) {
    BatchOptions o;
    for (const StemCase& c : cases) o.files.push_back(c.file);
    std::vector<std::u32string> got;
    for (const InputFile& in : plan_inputs(o)) got.push_back(in.title);
    return got;
}

std::vector<std::u32string> wanted(const std::vector<StemCase>& cases) {
    std::vector<std::u32string> want;
    for (const StemCase& c : cases) want.push_back(c.title);
    return want;
}

// Each byte that starts no character of the locale's set is one U+FFFD, as
// in the JSON; in the C locale's ASCII every byte past 0x7F is one.
TEST(ChartTitle, ACommandLineTitleIsTheStemsCharactersInTheLocalesSet) {
    const std::vector<std::pair<const char*, std::vector<StemCase>>> locales = {
        {"C.UTF-8",
         {{"dir/\xE5\x90\x89\xE9\x87\x8E\xE5\xAE\xB6.txt", U"\u5409\u91CE\u5BB6"},  // 吉野家
          {"caf\xC3\xA9.TXT", U"caf\u00E9"},
          {"ab\xFF" "cd.txt", U"ab\uFFFDcd"},
          {"\xE5\x90.txt", U"\uFFFD\uFFFD"},  // a character cut short
          {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
           U"\u65E5\u672C\u8A9E\u306E\u30D5\u30A1\u30A4\u30EB"}}},  // 日本語のファイル: all 8
        {"C", {{"caf\xC3\xA9.txt", U"caf\uFFFD\uFFFD"}, {"abc.txt", U"abc"}}},
    };
    if (!CharacterLocale("C.UTF-8").ok())
        GTEST_SKIP() << "no C.UTF-8 locale (Windows' C library): there a name's characters are its UTF-8's in any locale";
    for (const auto& [name, cases] : locales) {
        CharacterLocale locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        EXPECT_EQ(titles_of(cases), wanted(cases)) << name;
    }
}

}  // namespace
