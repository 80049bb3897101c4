// The driver's dialogue pieces: the banner's two forms, the file names a
// typed stem gives, the three read statements of the AT data file, and the
// channel selection.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>

#include "character_locale.h"
#include "atfile.h"
#include "banner.h"
#include "names.h"
#include "runtime.h"

namespace {

// ---------------------------------------------------------------- banner

// The banner's UTF-8, made by the compiler, is what the system's own
// conversion (iconv) makes of its Shift JIS bytes at run time.
TEST(Banner, UTF8FormsAreTheSystemsConversionOfTheBytes) {
    const struct {
        std::string_view cp932, utf8;
    } texts[] = {{banner::BANNER_2.cp932(), banner::BANNER_2.utf8()},
                 {banner::BANNER_3.cp932(), banner::BANNER_3.utf8()},
                 {banner::BANNER_5.cp932(), banner::BANNER_5.utf8()},
                 {banner::BANNER_6.cp932(), banner::BANNER_6.utf8()},
                 {banner::PROMPT.cp932(), banner::PROMPT.utf8()}};
    for (const auto& t : texts) {
        std::string converted;
        ASSERT_TRUE(kit::platform::cp932_to_utf8(t.cp932, converted)) << t.cp932;
        EXPECT_EQ(t.utf8, converted);
    }
    // Where each line's characters are known: the prompt's Japanese, then its ASCII.
    EXPECT_EQ(banner::PROMPT.utf8(), "AT\u30c7\u30fc\u30bf\u30d5\u30a1\u30a4\u30eb\u3092\u5165\u529b\u3057"
                                     "\u3066\u304f\u3060\u3055\u3044\u3002 (xxx.txt):");
}

// ---------------------------------------------------------------- names

std::string padded(std::string s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

TEST(Names, TheStemGivesTheDataFileAndTheBitmap) {
    const struct {
        std::string typed;  // FNAME as the read left it (cut or padded to 12)
        std::string ftxt;
        std::string fbmp;
    } cases[] = {
        {"abc", "d:\\data\\map\\abc.txt", "d:\\data\\map\\abceig.bmp"},
        {"abc.txt", "d:\\data\\map\\abc.txt.txt", "d:\\data\\map\\abc.txteig.bmp"},  // always appended
        {"abcdefghijkl", "d:\\data\\map\\abcdefghijkl.txt", "d:\\data\\map\\abcdefghijkleig.bmp"},
        {"a b", "d:\\data\\map\\a.txt", "d:\\data\\map\\aeig.bmp"},  // cut at the blank
        {" abc", "d:\\data\\map\\.txt", "d:\\data\\map\\eig.bmp"},   // a leading blank ends it at once
        {"", "d:\\data\\map\\.txt", "d:\\data\\map\\eig.bmp"},
    };
    for (const auto& c : cases) {
        Text<12> FNAME;
        FNAME.assign(c.typed);
        Text<30> FPATH;
        Text<32> FTXT, FBMP;
        form_names(FNAME, FPATH, FTXT, FBMP);
        EXPECT_EQ(FPATH.view(), padded("d:\\data\\map\\" + padded(c.typed, 12), 30)) << c.typed;
        EXPECT_EQ(FTXT.view(), padded(c.ftxt, 32)) << c.typed;
        EXPECT_EQ(FBMP.view(), padded(c.fbmp, 32)) << c.typed;
        EXPECT_EQ(FNAME.view(), padded(c.typed, 12)) << "FNAME keeps the whole entry";
    }
    // The longest names fit: 28 and 31 characters.
    Text<12> FNAME;
    FNAME.assign("abcdefghijklmnop");
    Text<30> FPATH;
    Text<32> FTXT, FBMP;
    form_names(FNAME, FPATH, FTXT, FBMP);
    EXPECT_EQ(kit::display_name(FTXT.view()).size(), 28u);
    EXPECT_EQ(kit::display_name(FBMP.view()).size(), 31u);
}

TEST(Names, ATypedNameHoldsWholeCharactersOnly) {
    CharacterLocale utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale in this C library (Windows' has none)";
    const struct {
        std::string typed;  // as the read left it: the first 12 bytes
        std::string kept;
    } cases[] = {
        {"abcdefghijkl", "abcdefghijkl"},
        {"ab日本語\xE3", "ab日本語"},          // の (E3 81 AE) cut after its first byte
        {"ab日本語\xE3\x81", "ab日本語"},      // ... or its second
        {"abc日本語", "abc日本語"},              // 12 bytes that end with a whole character
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // été, short: nothing cut
        {"abc\xFF" "def", "abc\xFF" "def"},    // not UTF-8 at all: kept as typed
    };
    for (const auto& c : cases) {
        Text<12> FNAME;
        FNAME.assign(c.typed);
        keep_whole_characters(FNAME);
        EXPECT_EQ(FNAME.view(), padded(c.kept, 12)) << c.typed;
    }
    // The chart title's 7 characters, counted in bytes.
    EXPECT_EQ(bytes_of_characters(padded("abc", 12), 7), 7u);
    EXPECT_EQ(bytes_of_characters(padded("ab日本", 12), 7), 11u);  // 4 characters in 8 bytes, then 3 blanks
    EXPECT_EQ(bytes_of_characters(padded("ab日本語", 12), 7), 12u);  // 5 characters, and the 1 blank left
    EXPECT_EQ(bytes_of_characters("日本語の", 7), 12u);
}

TEST(Names, ABlankNameAndANulByteAreFaults) {
    const struct {
        std::string typed;
        NameFault fault;
    } cases[] = {
        {"abc", NameFault::NONE},
        {"a b", NameFault::NONE},
        {"", NameFault::BLANK},
        {" abc", NameFault::BLANK},
        {std::string("a\0b", 3), NameFault::NUL_BYTE},
        {std::string("\0", 1), NameFault::NUL_BYTE},
        {std::string("ab c\0", 5), NameFault::NUL_BYTE},  // even after a blank: FNAME keeps the whole entry
    };
    for (const auto& c : cases) {
        Text<12> FNAME;
        FNAME.assign(c.typed);
        EXPECT_EQ(name_fault(FNAME), c.fault) << c.typed;
    }
}

// ---------------------------------------------------------------- the AT data file

// One beat: its header line, then channels 1..64 with value base + J, eight per line.
std::string beat(int header, int base, const std::string& extra_header = "") {
    std::string s = std::to_string(header) + extra_header + "\r\n";
    for (int J = 1; J <= 64; ++J) s += std::to_string(base + J) + (J % 8 == 0 ? "\r\n" : " ");
    return s;
}

struct ReadResult {
    std::int32_t NA = -1;
    std::unique_ptr<RawTable> IAT = std::make_unique<RawTable>();
    std::string out;      // the run's console lines
    std::string err;      // the error report as the dialogue prints it, empty when the run went on
    bool aborted = false;
};

ReadResult read(const std::string& file) {
    ReadResult r;
    console::Reader unit;
    unit.open_memory(file.data(), file.size());
    console::LineCollector lines;
    try {
        read_at(unit, lines, "d:\\data\\map\\t.txt             ", r.NA, *r.IAT);
    } catch (const kit::RunAborted& end) {
        r.aborted = true;
        r.err = "dezadari: ";  // as the dialogue reports it
        r.err += end.message;
        r.err += '\n';
    }
    r.out = lines.text;
    return r;
}

TEST(AtFile, ThreeReadStatementsPerLayout) {
    const std::string two = beat(1, 100) + beat(2, 200);
    std::string one_line = "2\n1\n";
    for (int J = 1; J <= 64; ++J) one_line += std::to_string(100 + J) + " ";
    one_line += "\n2\n";
    for (int J = 1; J <= 64; ++J) one_line += std::to_string(200 + J) + " ";
    std::string seventy = "2\n1\n";
    for (int J = 1; J <= 70; ++J) seventy += std::to_string(100 + J) + " ";  // 65..70 ignored
    seventy += '\n';
    seventy += beat(2, 200);

    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"eight lines of eight, CR LF", "2\r\n" + two},
        {"text after NA on the first line", "2 beats, any text 9 9 9\r\n" + two},
        {"one line of 64 values", one_line},
        {"70 values on a line", seventy},
        {"channel values on the header lines are ignored",
         "2\n" + beat(1, 100, " 7 7 7 7 7 7 7 7") + beat(2, 200, ",8,8,8,8")},
        {"lines after beat NA are never read", "2\n" + two + beat(3, 300) + "garbage \x01\x02 'x\n"},
        {"decimals truncated", "2.9\n1\n" + beat(1, 100).substr(3) + beat(2, 200)},
    };
    for (const auto& c : cases) {
        const ReadResult r = read(c.file);
        ASSERT_FALSE(r.aborted) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, " na:            2\n") << c.what;
        ASSERT_EQ(r.NA, 2) << c.what;
        for (int J = 1; J <= 64; ++J) {
            EXPECT_EQ((*r.IAT)(J, 1), 100 + J) << c.what << " channel " << J;
            EXPECT_EQ((*r.IAT)(J, 2), 200 + J) << c.what << " channel " << J;
        }
    }
}

TEST(AtFile, SlashAndNullsLeaveChannelsAtZero) {
    // Beat 1: channels 1..3, then a slash; beat 2: channel 2 null, channel J >= 9 holds J.
    std::string rest;
    for (int J = 9; J <= 64; ++J) rest += std::to_string(J) + " ";
    const ReadResult r = read("2\n1\n11 12 13 /\n2\n21,,23 24 25 26 27 28\n" + rest + "\n");
    ASSERT_FALSE(r.aborted) << r.err;
    EXPECT_EQ((*r.IAT)(1, 1), 11);
    EXPECT_EQ((*r.IAT)(3, 1), 13);
    for (int J = 4; J <= 64; ++J) EXPECT_EQ((*r.IAT)(J, 1), 0) << J;
    EXPECT_EQ((*r.IAT)(1, 2), 21);
    EXPECT_EQ((*r.IAT)(2, 2), 0);
    EXPECT_EQ((*r.IAT)(3, 2), 23);
    EXPECT_EQ((*r.IAT)(64, 2), 64);
}

TEST(AtFile, FailuresEndTheRunNamingUnit7AndTheFile) {
    const std::string at = ", unit 7, file d:\\data\\map\\t.txt";
    const std::string tail = at + "\n";
    const struct {
        const char* what;
        std::string file;
        const char* out;  // standard output: the "na: " line once NA was read
        std::string err;
    } cases[] = {
        {"empty file", "", "", "dezadari: end-of-file during read" + at + ", line 1\n"},
        {"file ends inside a beat", "2\n" + beat(1, 100) + "2\n1 2 3\n", " na:            2\n",
         "dezadari: end-of-file during read" + at + ", line 12\n"},
        {"file ends before a header", "2\n" + beat(1, 100), " na:            2\n",
         "dezadari: end-of-file during read" + at + ", line 10\n"},
        {"a value that is not a number", "1\n1\n1 2 x3\n", " na:            1\n",
         "dezadari: list-directed I/O syntax error" + at + ", line 3: 'x3'\n"},
        {"NA not a number", "n=3\n", "", "dezadari: list-directed I/O syntax error" + at + ", line 1: 'n=3'\n"},
        {"a header that is not a number", "1\nbeat1\n", " na:            1\n",
         "dezadari: list-directed I/O syntax error" + at + ", line 2: 'beat1'\n"},
        {"a control byte in a value", "1\n1\n1 2 3\x01\n", " na:            1\n",
         "dezadari: list-directed I/O syntax error" + at + ", line 3: '3?'\n"},
        {"a value beyond 4 bytes", "1\n1\n1 2 3000000000\n", " na:            1\n",
         "dezadari: integer overflow during read (a value beyond the 4-byte range)" + at + ", line 3: '3000000000'\n"},
        {"NA above 500", "501\n" + beat(1, 100), " na:          501\n",
         "dezadari: na = 501 is more than the 500 beats the program holds" + tail},
        {"NA zero", "0\n", " na:            0\n",
         "dezadari: na = 0: the file announces no beats to analyse" + tail},
        {"NA negative", "-3\n", " na:           -3\n",
         "dezadari: na = -3: the file announces no beats to analyse" + tail},
    };
    for (const auto& c : cases) {
        const ReadResult r = read(c.file);
        EXPECT_TRUE(r.aborted) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(AtFile, FiveHundredBeatsIsTheLimitAndIsRead) {
    std::string file = "500\n";
    for (int I = 1; I <= 500; ++I) file += beat(I, I);
    const ReadResult r = read(file);
    ASSERT_FALSE(r.aborted) << r.err;
    EXPECT_EQ(r.NA, 500);
    EXPECT_EQ((*r.IAT)(64, 500), 564);
}

// ---------------------------------------------------------------- channel selection

TEST(ChannelSelection, DropsChannels25_32_39_46AndKeepsTheOrder) {
    auto IAT = std::make_unique<RawTable>();
    auto XAT = std::make_unique<ChannelTable>();
    for (int I = 1; I <= 3; ++I) {
        for (int J = 1; J <= 64; ++J) (*IAT)(J, I) = 1000 * I + J;
        for (int J : {25, 32, 39, 46}) (*IAT)(J, I) = -2147483647 + J;  // never reaches XAT
    }
    (*IAT)(1, 4) = 99;  // beat 4 is beyond NA
    select_channels(*IAT, 3, *XAT);
    const int expected[61] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                              16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 33,
                              34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 47, 48, 49, 50, 51,
                              52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};
    for (int I = 1; I <= 3; ++I) {
        for (int K = 1; K <= 60; ++K) {
            EXPECT_EQ(detail::kept_to_channel(K), expected[K]);
            EXPECT_EQ((*XAT)(K, I), static_cast<float>(1000 * I + expected[K])) << K;
        }
    }
    EXPECT_EQ((*XAT)(25, 1), 1026.0f);  // kept channel 25 is channel 26
    EXPECT_EQ((*XAT)(60, 2), 2064.0f);  // kept channel 60 is channel 64
    EXPECT_EQ((*XAT)(1, 4), 0.0f);

    // Beyond 2^24 the conversion rounds to the nearest float.
    (*IAT)(1, 1) = 16777217;
    (*IAT)(2, 1) = -2147483647;
    select_channels(*IAT, 1, *XAT);
    EXPECT_EQ((*XAT)(1, 1), 16777216.0f);
    EXPECT_EQ((*XAT)(2, 1), -2147483648.0f);
}

}  // namespace
