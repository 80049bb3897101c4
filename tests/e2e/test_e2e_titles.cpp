// test_e2e_titles.cpp - the chart titles of the command line outside ASCII:
// the built program draws a file's stem in its BMP and its SVG as the same
// characters, decoded in the locale's character set, a byte of none of them
// shown as U+FFFD (as the JSON and the overview page show it).
//
// The bitmap is held byte for byte against the dialogue's bitmap of the same
// data typed under a name of the same characters (the dialogue draws its
// typed bytes as characters of the locale, and its bitmap is the reference
// the command line's is to be), the SVG's title against those characters in
// UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path ABC = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-titles") {}
};

// The character data of the SVG's first text, the title (drawn first);
// empty when there is none.
std::string first_text(const std::string& svg) {
    const std::size_t open = svg.find("<text ");
    if (open == std::string::npos) return {};
    const std::size_t from = svg.find('>', open);
    const std::size_t to = svg.find("</text>", from);
    if (from == std::string::npos || to == std::string::npos) return {};
    return svg.substr(from + 1, to - from - 1);
}

struct TitleCase {
    const char* what;
    const char* locale;   // LC_ALL of both runs
    std::string stem;     // the data file's stem on the command line, its bytes
    std::string typed;    // a stem the dialogue shows as the same characters
    std::string title;    // those characters in UTF-8, as the SVG holds them
};

// Runs one case in a new drive: the dialogue on typed, the command line on
// stem; locales is where LOCPATH points.
void expect_same_title(const TitleCase& c, const fs::path& locales) {
    SCOPED_TRACE(c.what);
    Drive d;
    dztest::RunOptions o;
    o.locale = c.locale;
    if (!locales.empty()) o.env.push_back("LOCPATH=" + locales.string());
    fs::copy_file(ABC, d.map() / (c.typed + ".txt"));
    const dztest::RunResult dialogue = dztest::run_program(d, c.typed + "\n", o);
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;

    if (c.stem != c.typed) fs::copy_file(ABC, d.map() / (c.stem + ".txt"));
    o.cwd = d.map();
    const dztest::RunResult batch =
        dztest::run({DZ_PROGRAM, "--format", "bmp,svg", "-o", "out", c.stem + ".txt"}, "", d.root, o);
    ASSERT_EQ(batch.status, 0) << batch.err;

    const std::string bmp = dztest::slurp(d.map() / "out" / (c.stem + "eig.bmp"));
    ASSERT_FALSE(bmp.empty());
    EXPECT_TRUE(bmp == dztest::slurp(d.map() / (c.typed + "eig.bmp")))
        << "the title's pixels differ from the dialogue's for the same characters";
    const std::string svg = dztest::slurp(d.map() / "out" / (c.stem + "eig.svg"));
    EXPECT_EQ(first_text(svg), c.title);
    if (fs::exists("/usr/bin/xmllint")) {
        const std::string check = "xmllint --noout '" + (d.map() / "out" / (c.stem + "eig.svg")).string() + "' 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << "xmllint finds the SVG malformed";
    }
}

TEST(CommandLineTitles, BitmapAndSvgDrawTheStemsCharactersInAUtf8Locale) {
    const std::vector<TitleCase> cases = {
        {"Japanese", "C.UTF-8", "\xE5\x90\x89\xE9\x87\x8E\xE5\xAE\xB6", "\xE5\x90\x89\xE9\x87\x8E\xE5\xAE\xB6",
         "\xE5\x90\x89\xE9\x87\x8E\xE5\xAE\xB6"},                     // 吉野家
        {"Latin-1 letter", "C.UTF-8", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},  // café
        // A byte that is no UTF-8 is U+FFFD, each byte one, in both.
        {"invalid bytes", "C.UTF-8", "ab\xFF" "c\xE5\x90", "ab\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD",
         "ab\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const TitleCase& c : cases) expect_same_title(c, {});
}

// The locale's character set decodes the name, not UTF-8: Latin-1's é is one
// byte, Shift JIS's 吉野家 two bytes a character (表 with a backslash for its second).
TEST(CommandLineTitles, BitmapAndSvgDecodeTheStemInTheLocalesCharacterSet) {
    const Drive scratch;
    const fs::path locales = scratch.root / "locales";
    const struct {
        const char* source;
        const char* charmap;
        const char* name;
        TitleCase c;
    } cases[] = {
        {"fr_FR", "ISO-8859-1", "fr_FR.ISO-8859-1", {"Latin-1", "fr_FR.ISO-8859-1", "caf\xE9", "caf\xE9", "caf\xC3\xA9"}},
        {"ja_JP", "SHIFT_JIS", "ja_JP.SJIS",
         {"Shift JIS", "ja_JP.SJIS", "\x8B\x67\x96\xEC\x89\xC6\x95\\", "\x8B\x67\x96\xEC\x89\xC6\x95\\",
          "\xE5\x90\x89\xE9\x87\x8E\xE5\xAE\xB6\xE8\xA1\xA8"}},  // 吉野家表
    };
    bool any = false;
    for (const auto& k : cases) {
        if (!dztest::make_locale(locales, k.source, k.charmap, k.name)) continue;
        any = true;
        expect_same_title(k.c, locales);
    }
    if (!any) GTEST_SKIP() << "localedef or its locale sources are missing";
}

}  // namespace
