// The built program through its real dialogue: standard input typed by the
// test, drive d: a temporary folder, standard output, the one-line error
// report on standard error and the exit status checked as a whole.
//
// For a good file only the lines up to "calculating eigen_vector" are
// pinned here; the map summaries after them belong to the chart's tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

namespace fs = std::filesystem;

namespace {

// The banner and prompt as a UTF-8 terminal shows them.
const std::vector<std::string> BANNER = {
    " +++++++++++++++++++++++++++++++++++++++++++++++++++++++",
    " このプログラムは32秒間の多心拍連続ATの主成分を求め、",
    " 1st,2nd,3rd主成分因子負荷量をmap表示するものです。",
    " ",
    " 動かす前にATデータ＊.txtがドライブd:のフォルダ\\data\\map",
    " にあることを確認してください。",
    " +++++++++++++++++++++++++++++++++++++++++++++++++++++++",
    " ATデータファイルを入力してください。 (xxx.txt):",
};

using dztest::slurp;

void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string echo(const std::string& ftxt) { return " reading a file  :" + ftxt + std::string(32 - ftxt.size(), ' '); }

std::vector<std::string> banner_and(std::vector<std::string> more) {
    std::vector<std::string> all = BANNER;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

using Result = dztest::RunResult;

class Dialogue : public testing::Test {
protected:
    void put_data_file(const std::string& name, const std::string& bytes) { spit(drive_ / "data" / "map" / name, bytes); }

    // The program run from inside the drive folder, in the given locale.
    Result run(const std::string& typed, const std::string& locale = "C.UTF-8", std::vector<std::string> env = {}) {
        dztest::RunOptions o;
        o.locale = locale;
        o.env = std::move(env);
        o.cwd = drive_;
        return dztest::run({DZ_PROGRAM}, typed, drive_, o);
    }

    dztest::Drive folder_{"dezadari-e2e"};
    const fs::path drive_ = folder_.root;
};

// One beat: its header line, then channels 1..64 (value base + J), eight per line.
std::string beat(int header, int base) {
    std::string s = std::to_string(header) + "\r\n";
    for (int J = 1; J <= 64; ++J) s += std::to_string(base + J) + (J % 8 == 0 ? "\r\n" : "\t");
    return s;
}

const std::string GOOD = "3 beats\r\n" + beat(1, 10) + beat(2, 30) + beat(3, 50);

// Up to and including "calculating eigen_vector"; what follows is the chart's.
void expect_good_run(const Result& r, const std::string& ftxt, int na) {
    std::ostringstream na_line;
    na_line << " na: " << std::string(12 - std::to_string(na).size(), ' ') << na;
    const std::vector<std::string> expected =
        banner_and({echo(ftxt), na_line.str(), " calculating correlation matrix", " calculating eigen_vector"});
    std::vector<std::string> got = lines_of(r.out);
    ASSERT_GE(got.size(), expected.size()) << r.out << r.err;
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Dialogue, GoodFilesRunThroughTheDialogue) {
    put_data_file("abc.txt", GOOD);
    put_data_file("abcdefghijkl.txt", GOOD);
    put_data_file("bom.txt", "\xEF\xBB\xBF" + GOOD);  // as a Windows editor may save it
    put_data_file("ab日本語.txt", GOOD);
    const struct {
        const char* typed;
        const char* ftxt;
    } cases[] = {
        {"abc\n", "d:\\data\\map\\abc.txt"},
        {"abc", "d:\\data\\map\\abc.txt"},                 // no line end at all
        {"\n  \r\n\tabc\r\n", "d:\\data\\map\\abc.txt"},   // empty lines first, Windows line end
        {"'abc' rest of line\n", "d:\\data\\map\\abc.txt"},
        {"abcdefghijklmnop\n", "d:\\data\\map\\abcdefghijkl.txt"},  // cut to 12
        {"\"abc def\"\n", "d:\\data\\map\\abc.txt"},       // cut at the blank
        {"bom\n", "d:\\data\\map\\bom.txt"},                 // the byte-order mark passed over
        {"ab日本語の\n", "d:\\data\\map\\ab日本語.txt"},      // 14 bytes: cut before the split character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        expect_good_run(run(c.typed), c.ftxt, 3);
    }
}

TEST_F(Dialogue, TheBundledSampleAndItsGenerator) {
    const fs::path sample = fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt";
    const std::string bytes = slurp(sample);
    ASSERT_FALSE(bytes.empty());
    put_data_file("sample500.txt", bytes);
    expect_good_run(run("sample500\n"), "d:\\data\\map\\sample500.txt", 500);

    // The generator still writes the committed bytes.
    const fs::path made = drive_ / "made.txt";
    std::string cmd = "'";
    cmd += DZ_BINARY_DIR;
    cmd += "/samples/make_sample' 500 '";
    cmd += made.string();
    cmd += "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(slurp(made) == bytes) << "samples/sample500.txt differs from make_sample's output";
}

TEST_F(Dialogue, ErrorsEndTheRunWithOneLineAndStatusOne) {
    put_data_file("short.txt", "2\r\n" + beat(1, 10) + "2\r\n1 2 3\r\n");
    put_data_file("bad.txt", "1\r\n1\r\n1 2 3 4 5 6 7 x8\r\n");
    put_data_file("huge.txt", "1\r\n1\r\n99999999999\r\n");
    put_data_file("many.txt", "501\r\n" + beat(1, 10));
    put_data_file("zero.txt", "0\r\n");
    put_data_file("negative.txt", "-1\r\n" + beat(1, 10));
    put_data_file("empty.txt", "");
    put_data_file("abc.txt.txt", GOOD);
    const std::string utf16le = std::string("3\0\r\0\n\0", 6);
    put_data_file("u16mark.txt", "\xFF\xFE" + utf16le);
    put_data_file("u16big.txt", "\xFE\xFF" + std::string("\0" "3\0\r\0\n", 6));
    put_data_file("u16bare.txt", utf16le);
    put_data_file(".txt", GOOD);  // what a blank name would reach
    spit(drive_ / "data" / "secret.txt", GOOD);  // a file the refused name would reach
    spit(drive_ / "secret.txt", GOOD);

    const std::string d = "d:\\data\\map\\";
    const std::string disk = (drive_ / "data" / "map").string() + "/";
    const std::string utf16 = "UTF-16 text: save the file as ANSI or UTF-8, unit 7, file d:\\data\\map\\";
    const struct {
        std::string typed;
        std::vector<std::string> out;  // after the banner
        std::string err;
    } cases[] = {
        {"nofile\n", {echo(d + "nofile.txt")},
         "file not found, unit 7, file d:\\data\\map\\nofile.txt (" + disk + "nofile.txt)"},
        {"abc.txt\n", {echo(d + "abc.txt.txt"), " na:            3", " calculating correlation matrix",
                       " calculating eigen_vector"}, ""},  // found: the extension is always appended
        {"short\n", {echo(d + "short.txt"), " na:            2"},
         "end-of-file during read, unit 7, file d:\\data\\map\\short.txt, line 12"},
        {"empty\n", {echo(d + "empty.txt")},
         "end-of-file during read, unit 7, file d:\\data\\map\\empty.txt, line 1"},
        {"bad\n", {echo(d + "bad.txt"), " na:            1"},
         "list-directed I/O syntax error, unit 7, file d:\\data\\map\\bad.txt, line 3: 'x8'"},
        {"huge\n", {echo(d + "huge.txt"), " na:            1"},
         "integer overflow during read (a value beyond the 4-byte range), unit 7, file d:\\data\\map\\huge.txt, "
         "line 3: '99999999999'"},
        {"u16mark\n", {echo(d + "u16mark.txt")}, utf16 + "u16mark.txt"},
        {"u16big\n", {echo(d + "u16big.txt")}, utf16 + "u16big.txt"},
        {"u16bare\n", {echo(d + "u16bare.txt")}, utf16 + "u16bare.txt"},
        {"many\n", {echo(d + "many.txt"), " na:          501"},
         "na = 501 is more than the 500 beats the program holds, unit 7, file d:\\data\\map\\many.txt"},
        {"zero\n", {echo(d + "zero.txt"), " na:            0"},
         "na = 0: the file announces no beats to analyse, unit 7, file d:\\data\\map\\zero.txt"},
        {"negative\n", {echo(d + "negative.txt"), " na:           -1"},
         "na = -1: the file announces no beats to analyse, unit 7, file d:\\data\\map\\negative.txt"},
        {"'..\\secret'\n", {echo(d + "..\\secret.txt")},
         "file name leads out of the data folder d:\\data\\map\\, unit 7, file d:\\data\\map\\..\\secret.txt"},
        {"..\\..\\secret\n", {echo(d + "..\\..\\secret.txt")},
         "file name leads out of the data folder d:\\data\\map\\, unit 7, file d:\\data\\map\\..\\..\\secret.txt"},
        {"'../../secret'\n", {echo(d + "../../secret.txt")},
         "file name leads out of the data folder d:\\data\\map\\, unit 7, file d:\\data\\map\\../../secret.txt"},
        {"", {}, "standard input ended before a file name was typed"},
        {"\n\n   \n", {}, "standard input ended before a file name was typed"},
        {"'abc\n", {}, "standard input ended inside the quoted file name: its closing ' is missing"},
        {"\"abc\n", {}, "standard input ended inside the quoted file name: its closing \" is missing"},
        {"' '\n", {}, "the file name typed is blank: type the stem of the data file's name"},
        {"' abc'\n", {}, "the file name typed is blank: type the stem of the data file's name"},
        {std::string("'a\0b'\n", 6), {}, "the file name typed holds a NUL byte: type the stem of the data file's name"},
        {std::string("\0\n", 2), {}, "the file name typed holds a NUL byte: type the stem of the data file's name"},
        {"'abc'x\n", {}, "list-directed I/O syntax error, console input (the file name)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const Result r = run(c.typed);
        if (c.err.empty()) {
            expect_good_run(r, d + "abc.txt.txt", 3);
            continue;
        }
        EXPECT_EQ(lines_of(r.out), banner_and(c.out));
        EXPECT_EQ(r.err, "dezadari: " + c.err + "\n");
        EXPECT_EQ(r.status, 1);
    }
    // Nothing was written next to the data files by the failed runs.
    EXPECT_FALSE(fs::exists(drive_ / "data" / "map" / "shorteig.bmp"));
}

// A Shift JIS locale made for the test below the drive; false when it cannot be made.
bool make_shift_jis_locale(const fs::path& locales) {
    return dztest::make_locale(locales, "ja_JP", "SHIFT_JIS", "ja_JP.SJIS");
}

// In a Shift JIS locale the banner goes out as the program's own bytes.
TEST_F(Dialogue, ShiftJisLocaleGetsTheBytesUnconverted) {
    const fs::path locales = drive_ / "locales";
    if (!make_shift_jis_locale(locales)) GTEST_SKIP() << "localedef or the ja_JP locale source is missing";
    put_data_file("abc.txt", GOOD);
    const Result r = run("abc\n", "ja_JP.SJIS", {"LOCPATH=" + locales.string()});
    const std::vector<std::string> got = lines_of(r.out);
    ASSERT_GE(got.size(), 8u) << r.err;
    EXPECT_EQ(got[1], " \x82\xb1\x82\xcc\x83v\x83\x8d\x83O\x83\x89\x83\x80\x82\xcd"
                      "32\x95"
                      "b\x8a\xd4\x82\xcc\x91\xbd\x90S\x94\x8f\x98"
                      "A\x91\xb1"
                      "AT\x82\xcc\x8e\xe5\x90\xac\x95\xaa\x82\xf0\x8b\x81\x82\xdf\x81"
                      "A");
    EXPECT_EQ(got[4].size(), 1u + 55u);
    EXPECT_EQ(got[7].size(), 1u + 47u);
    EXPECT_EQ(got[8], echo("d:\\data\\map\\abc.txt"));
    EXPECT_EQ(r.status, 0);
}

// In a Shift JIS locale a typed stem's double-byte characters stay whole on
// their way to the file system: the second byte of 表 (95 5C) is no folder.
TEST_F(Dialogue, ShiftJisStemWhoseSecondByteIsABackslash) {
    const fs::path locales = drive_ / "locales";
    if (!make_shift_jis_locale(locales)) GTEST_SKIP() << "localedef or the ja_JP locale source is missing";
    const std::string omote = "\x95\\";    // 表
    const std::string nouryoku = "\x94\\\x97\xcd";  // 能力: 0x5C again, then a plain character
    for (const std::string& stem : {omote, nouryoku, "a" + omote + "b"}) {
        SCOPED_TRACE(stem);
        put_data_file(stem + ".txt", GOOD);
        const Result r = run(stem + "\n", "ja_JP.SJIS", {"LOCPATH=" + locales.string()});
        const std::vector<std::string> got = lines_of(r.out);
        ASSERT_GE(got.size(), 10u) << r.err;
        EXPECT_EQ(got[8], echo("d:\\data\\map\\" + stem + ".txt"));
        EXPECT_EQ(got[9], " na:            3");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(fs::exists(drive_ / "data" / "map" / (stem + "eig.bmp")));
    }
}

}  // namespace
