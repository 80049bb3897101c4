// The console layer: list-directed output lines, the Shift JIS conversion,
// and the list-directed reader over memory (the rules the console and the
// AT data file share).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console.h"
#include "reader.h"
#include "temp_file.h"

namespace {

using console::ReadStatus;

// ---------------------------------------------------------------- output

std::string line_of(std::initializer_list<console::Item> items, bool convert = true) {
    std::string line;
    console::detail::format_line(items, convert, line);
    return line;
}

TEST(ConsoleWrite, LinesStartWithOneBlankTextsUnchangedIntegersInTwelve) {
    EXPECT_EQ(line_of({"na: ", 500}), " na:          500");
    EXPECT_EQ(line_of({"na: ", 500}).size(), 1u + 4u + 12u);
    EXPECT_EQ(line_of({""}), " ");
    EXPECT_EQ(line_of({"calculating eigen_vector"}), " calculating eigen_vector");
    EXPECT_EQ(line_of({"ab", "cd  "}), " abcd  ");  // no separator, trailing blanks kept
    EXPECT_EQ(line_of({0}), "            0");
    EXPECT_EQ(line_of({INT32_MIN}), "  -2147483648");
    EXPECT_EQ(line_of({INT32_MAX, -7}), "   2147483647          -7");
    EXPECT_EQ(line_of({"reading a file  :", std::string_view("d:\\data\\map\\abc.txt             ")}),
              " reading a file  :d:\\data\\map\\abc.txt             ");
}

TEST(ConsoleWrite, WriteAndWriteRecordGoToStandardOutputAsLines) {
    testing::internal::CaptureStdout();
    console::write({"na: ", 3});
    console::write_record("  1 23 456");
    console::write({""});
    console::flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " na:            3\n  1 23 456\n \n");
}

// A run's writer gets its lines, and a writer of its own each: the lines of
// two runs written at once in two threads never mix, and the converter they
// share gives each the same bytes.
TEST(ConsoleWrite, WritersOfTwoThreadsKeepTheirOwnLines) {
    const std::string_view hyouji = "map\x95\\\x8e\xa6";  // map表示
    auto lines = [&](std::int32_t value) {
        console::LineCollector out;
        for (int k = 0; k < 2000; ++k) {
            console::write(out, {"na: ", value});
            console::write(out, {console::sjis(hyouji)});
        }
        return out.text;
    };
    std::string a, b;
    std::thread ta([&] { a = lines(16); });
    std::thread tb([&] { b = lines(500); });
    ta.join();
    tb.join();
    std::string converted;
    console::detail::append_cp932_as_utf8(hyouji, converted);
    EXPECT_EQ(a, lines(16));
    EXPECT_EQ(b, lines(500));
    // Converted or not as standard output's character set decides (a file
    // on Windows takes the bytes as they are), but whole either way.
    const std::string first = " na:           16\n " + converted + "\n";
    const std::string first_raw = " na:           16\n " + std::string(hyouji) + "\n";
    EXPECT_TRUE(a.rfind(first, 0) == 0 || a.rfind(first_raw, 0) == 0) << a.substr(0, first.size());
}

// "表" is 0x95 0x5C in CP932: its trail byte is a backslash, and so is a lone 0x5C.
TEST(ConsoleWrite, ShiftJisTextsAreConvertedOnlyWhenAsked) {
    const std::string_view hyouji = "map\x95\\\x8e\xa6 \\data\\map";  // map表示 \data\map
    EXPECT_EQ(line_of({console::sjis(hyouji)}, true), " map\xe8\xa1\xa8\xe7\xa4\xba \\data\\map");
    EXPECT_EQ(line_of({console::sjis(hyouji)}, false), std::string(" ") + std::string(hyouji));
    // A text that is not the program's own (a typed name) is never converted.
    EXPECT_EQ(line_of({std::string_view("\x95\\")}, true), " \x95\\");
    // Bytes that are not CP932 go out unchanged rather than half converted.
    EXPECT_EQ(line_of({console::sjis("ab\x85")}, true), " ab\x85");
}

// The UTF-8 the compiler makes of the program's texts is the system's own
// conversion of their bytes (iconv; on Windows, code page 932's), character by
// character and for a text of ASCII, a trail byte 0x5C and a lone backslash.
TEST(ConsoleWrite, TextsConvertedAtBuildTimeMatchTheSystemsConversion) {
    for (const console::detail::Cp932Character& c : console::detail::kProgramCharacters) {
        const char bytes[2] = {static_cast<char>(c.code >> 8), static_cast<char>(c.code & 0xFF)};
        std::string expected;
        ASSERT_TRUE(kit::platform::cp932_to_utf8(std::string_view(bytes, 2), expected)) << std::hex << c.code;
        ASSERT_EQ(expected.size(), 3u) << std::hex << c.code;
        const auto byte = [&](std::size_t k) { return char32_t(static_cast<unsigned char>(expected[k])); };
        EXPECT_EQ((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), c.unicode) << std::hex << c.code;
    }
    static constexpr console::ProgramText hyouji{"map\x95\\\x8e\xa6 \\data\\map\x81\x42"};  // map表示 \data\map。
    std::string expected;
    ASSERT_TRUE(kit::platform::cp932_to_utf8(hyouji.cp932(), expected));
    EXPECT_EQ(hyouji.utf8(), expected);
    EXPECT_EQ(hyouji.cp932(), "map\x95\\\x8e\xa6 \\data\\map\x81\x42");
    // Written: the UTF-8 form where the line is converted, the bytes where not.
    EXPECT_EQ(line_of({"<", console::sjis(hyouji), 7}, true), " <" + expected + "           7");
    EXPECT_EQ(line_of({"<", console::sjis(hyouji), 7}, false), " <" + std::string(hyouji.cp932()) + "           7");
    static constexpr console::ProgramText empty{""};
    EXPECT_EQ(line_of({console::sjis(empty)}, true), " ");
}

TEST(ConsoleWrite, ShiftJisLocalesAreRecognised) {
    const struct {
        const char* codeset;
        bool sjis;
    } cases[] = {{"SHIFT_JIS", true}, {"Shift-JIS", true}, {"sjis", true},      {"CP932", true},
                 {"WINDOWS-31J", true}, {"MS932", true},   {"UTF-8", false},    {"ANSI_X3.4-1968", false},
                 {"EUC-JP", false},     {"", false},       {"SHIFT_JISX0213", false}};
    for (const auto& c : cases) EXPECT_EQ(console::detail::charset_is_sjis(c.codeset), c.sjis) << c.codeset;
}

// A console written in characters gets a line as its pieces: the program's
// Shift JIS items marked, everything between them (the leading blank,
// integers, typed texts) in unmarked pieces that together are the line.
TEST(ConsoleWrite, LinePiecesMarkTheShiftJisItemsAndCoverTheLine) {
    using Piece = std::pair<std::string, bool>;
    const std::string_view hyouji = "\x95\\\x8e\xa6";  // 表示, its first trail byte a backslash
    const struct {
        std::initializer_list<console::Item> items;
        std::vector<Piece> pieces;
    } cases[] = {
        {{"reading a file  :", "d:\\data\\map\\ab\x95\\.txt"},
         {{" reading a file  :d:\\data\\map\\ab\x95\\.txt", false}}},
        {{console::sjis(hyouji)}, {{" ", false}, {std::string(hyouji), true}}},
        {{"na: ", console::sjis(hyouji), 7, console::sjis("\x82\xa0"), console::sjis("\x82\xa2"), "x"},
         {{" na: ", false},
          {std::string(hyouji), true},
          {"           7", false},
          {"\x82\xa0", true},
          {"\x82\xa2", true},
          {"x", false}}},
        {{""}, {{" ", false}}},
        {{console::sjis("")}, {{" ", false}, {"", true}}},
    };
    for (const auto& c : cases) {
        std::string line;
        console::detail::format_line(c.items, false, line);
        std::vector<kit::platform::LinePiece> pieces;
        console::detail::line_pieces(c.items, line, pieces);
        std::vector<Piece> got;
        std::string joined;
        for (const auto& p : pieces) {
            got.emplace_back(std::string(p.bytes), p.program_cp932);
            joined += p.bytes;
        }
        EXPECT_EQ(got, c.pieces) << line;
        EXPECT_EQ(joined, line);
    }
}

// ---------------------------------------------------------------- input

// Runs read statements over input. Each statement is a list of items: "i"
// a 4-byte integer (starting at -99, so an unchanged item shows), "tN" a
// text of N characters (starting as '#'s). The result shows each
// statement's values, statements separated by " | "; a failure ends the
// result with the status's name.
std::string run(std::string_view input, const std::vector<std::string>& statements) {
    console::Reader r;
    r.open_memory(input.data(), input.size());
    std::string out;
    for (std::size_t s = 0; s < statements.size(); ++s) {
        if (s > 0) out += " |";
        r.begin();
        std::istringstream items(statements[s]);
        std::string kind;
        while (items >> kind) {
            ReadStatus st;
            std::string shown;
            if (kind == "i") {
                std::int32_t v = -99;
                st = r.item(v);
                shown = std::to_string(v);
            } else {
                std::string text(std::stoul(kind.substr(1)), '#');
                st = r.item(text.data(), text.size());
                shown = "[" + text + "]";
            }
            const char* failure = nullptr;
            switch (st) {
                case ReadStatus::OK: out += " " + shown; continue;
                case ReadStatus::END_OF_FILE: failure = " END_OF_FILE"; break;
                case ReadStatus::SYNTAX_ERROR: failure = " SYNTAX_ERROR"; break;
                case ReadStatus::OVERFLOW: failure = " OVERFLOW"; break;
                case ReadStatus::IO_ERROR: failure = " IO_ERROR"; break;
            }
            return (out + failure).substr(1);
        }
    }
    return out.empty() ? out : out.substr(1);
}

struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> statements;
    const char* expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.input, c.statements), c.expected) << c.what;
}

TEST(ConsoleRead, RecordsSeparatorsAndSkipping) {
    check({
        {"rest of the first line ignored", "3 any other text\n4\n", {"i", "i"}, "3 | 4"},
        {"each statement starts on a new line", "1 2 3\n4 5\n", {"i i", "i"}, "1 2 | 4"},
        {"values go on over lines", "1 2\n3\n\n4\n", {"i i i i"}, "1 2 3 4"},
        {"empty and blank lines passed over", "\n\n   \n\t\n7\n", {"i"}, "7"},
        {"commas with blanks around them", "1,2 , 3 ,4\n", {"i i i i"}, "1 2 3 4"},
        {"tabs separate like blanks", "1\t2\t\t3\n", {"i i i"}, "1 2 3"},
        {"no line end after the last line", "5 6", {"i i"}, "5 6"},
        {"CR LF ends a line", "1 9\r\n2\r\n\r\n3\r\n", {"i", "i i"}, "1 | 2 3"},
        {"CR LF after a value", "12\r\n34\r\n", {"i", "i"}, "12 | 34"},
        {"CR as the last byte ends the line", "5\r", {"i"}, "5"},
        {"a lone CR inside a line is no separator", "5\r6\n", {"i"}, "SYNTAX_ERROR"},
        {"line end then comma: one separator", "1\n,2\n", {"i i"}, "1 2"},
        {"comma then line end: one separator", "1,\n2\n", {"i i"}, "1 2"},
        {"trailing comma skipped with the line", "1,2,\n3\n", {"i i", "i"}, "1 2 | 3"},
    });
}

TEST(ConsoleRead, SlashAndNullValuesLeaveItemsUnchanged) {
    check({
        {"two commas", "1,,3\n", {"i i i"}, "1 -99 3"},
        {"blank between two commas", "1, ,3\n", {"i i i"}, "1 -99 3"},
        {"a comma first", ",5\n", {"i i"}, "-99 5"},
        {"comma, line end, comma", "1,\n,2\n", {"i i i"}, "1 -99 2"},
        {"slash ends the statement", "1 / 3\n4\n", {"i i i", "i"}, "1 -99 -99 | 4"},
        {"slash first, next statement on the next line", "/ 9\n5\n", {"i", "i"}, "-99 | 5"},
        {"slash right after a value", "12/ 5\n", {"i i"}, "12 -99"},
        {"slash after a comma", "1,/\n", {"i i"}, "1 -99"},
        {"slash on a line of its own", "1\n/\n", {"i i i"}, "1 -99 -99"},
        {"null text", ",x\n", {"t4 t4"}, "[####] [x   ]"},
    });
}

TEST(ConsoleRead, IntegerValuesWithDecimalsAndExponentsAreTruncated) {
    check({
        {"signs", "+4 -0 -17 007\n", {"i i i i"}, "4 0 -17 7"},
        {"decimals toward zero", "12.5 -12.5 0.5 -0.9 7. .5 -.25\n", {"i i i i i i i"}, "12 -12 0 0 7 0 0"},
        {"exponent letters D E Q, either case", "1e3 1.5E2 2d1 3Q0 4D+1 5q-1\n", {"i i i i i i"},
         "1000 150 20 3 40 0"},
        {"digits moved by the exponent", "1.23456e4 123e-2 0.0001e4 0.000123456e6\n", {"i i i i"},
         "12345 1 1 123"},
        {"huge exponents", "1e-999999999 0e999999999 0.0e99\n", {"i i i"}, "0 0 0"},
        {"the ends of the range", "2147483647 -2147483648 2147483647.9 -2147483648.9\n", {"i i i i"},
         "2147483647 -2147483648 2147483647 -2147483648"},
        {"many leading zeros", "0000000000000000000000012 0.000000000000000000000009e25\n", {"i i"}, "12 90"},
        {"nine digits and ten", "999999999 -999999999 1000000000 -1000000000 0999999999,7/\n", {"i i i i i i"},
         "999999999 -999999999 1000000000 -1000000000 999999999 7"},
    });
}

TEST(ConsoleRead, ValuesBeyondFourBytesOverflow) {
    for (const char* v : {"2147483648", "-2147483649", "1e10", "99999999999999999999999", "2.2e9", "-3E9",
                          "1e999999999"}) {
        EXPECT_EQ(run(v, {"i"}), "OVERFLOW") << v;
    }
}

TEST(ConsoleRead, AnythingElseIsASyntaxError) {
    const std::vector<std::string> bad = {"abc", "12a", "1.2.3", "+", "-", ".", "-.", "e5", "1e", "1e+", "1.5+3", "'12'",
                          "3*5", "0x10", "1;", "--1", "1..", "\x01", std::string("12\0", 3), "\x82\xa0",
                          "\f1", "1\v"};
    for (const std::string& v : bad) {
        EXPECT_EQ(run(v, {"i"}), "SYNTAX_ERROR") << v;
    }
    // The value read before the bad one is kept; the bad one stops the statement.
    EXPECT_EQ(run("1 2 x 4\n", {"i i i i"}), "1 2 SYNTAX_ERROR");
}

TEST(ConsoleRead, EndOfSourceBeforeTheItems) {
    check({
        {"empty source", "", {"i"}, "END_OF_FILE"},
        {"only empty lines", "\n\r\n \n", {"t12"}, "END_OF_FILE"},
        {"too few values", "1 2\n", {"i i i"}, "1 2 END_OF_FILE"},
        {"no next line", "1\n", {"i", "i"}, "1 | END_OF_FILE"},
        {"rest of the last line skipped", "1 2", {"i", "i"}, "1 | END_OF_FILE"},
        {"a comma and then the end", "1,", {"i i"}, "1 END_OF_FILE"},
        {"quoted text never closed", "'abc\n", {"t12"}, "END_OF_FILE"},
    });
}

TEST(ConsoleRead, TextValues) {
    check({
        {"bare, blank-padded", "abc\n", {"t12"}, "[abc         ]"},
        {"apostrophes removed", "'abc'\n", {"t12"}, "[abc         ]"},
        {"quotation marks removed", "\"abc\"\n", {"t12"}, "[abc         ]"},
        {"longer value keeps its first characters", "abcdefghijklmnopq\n", {"t12"}, "[abcdefghijkl]"},
        {"longer quoted value", "'abcdefghijklmnopq'\n", {"t12"}, "[abcdefghijkl]"},
        {"quoted blank, comma and slash are text", "'a b,c/d'\n", {"t12"}, "[a b,c/d     ]"},
        {"doubled delimiter", "'it''s' \"say \"\"hi\"\"\"\n", {"t6 t10"}, "[it's  ] [say \"hi\"  ]"},
        {"other delimiter inside", "'a\"b' \"c'd\"\n", {"t4 t4"}, "[a\"b ] [c'd ]"},
        {"empty quoted value", "''\n", {"t4"}, "[    ]"},
        {"bare value ends at a comma", "ab,cd\n", {"t4 t4"}, "[ab  ] [cd  ]"},
        {"bare value ends at a slash", "ab/cd\n", {"t4 t4"}, "[ab  ] [####]"},
        {"bare value ends at a tab", "\tab\tcd\r\n", {"t4 t4"}, "[ab  ] [cd  ]"},
        {"extension is part of the value", "abc.txt\n", {"t12"}, "[abc.txt     ]"},
        {"CR LF not part of the value", "abc\r\n", {"t12"}, "[abc         ]"},
        {"quoted value goes on over a line end", "'ab\ncd'\n", {"t6"}, "[abcd  ]"},
        {"quoted value over a CR LF", "'ab\r\ncd'\n", {"t6"}, "[abcd  ]"},
        {"delimiter must be followed by a separator", "'abc'x\n", {"t12"}, "SYNTAX_ERROR"},
        {"a quote inside a bare value is text", "ab'c\n", {"t6"}, "[ab'c  ]"},
        {"bytes of any value", "\x82\xa0\x95\\\n", {"t6"}, "[\x82\xa0\x95\\  ]"},
        {"zero-length item", "abc 5\n", {"t0 i"}, "[] 5"},
    });
}

// A reader over the bytes of input in a file, read through its buffer.
struct FileSource {
    explicit FileSource(const std::string& input) : file(input) { r.open_fd(file.fd()); }
    dztest::TempFile file;
    console::Reader r;
};

TEST(ConsoleRead, FileDescriptorSourceReadsLikeMemory) {
    // A source larger than the reader's 64 KiB buffer, with a CR LF pair
    // split by the buffer's end: the CR is the buffer's last byte.
    std::string input = "3 x\n";
    input += std::string(65535 - input.size(), ' ');
    input += "\r\n-5\r\n";
    ASSERT_EQ(input[65535], '\r');
    FileSource file(input);
    console::Reader& r = file.r;
    std::int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(r.read({a}), ReadStatus::OK);
    EXPECT_EQ(r.read({b}), ReadStatus::OK);
    EXPECT_EQ(r.read({c}), ReadStatus::END_OF_FILE);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, -5);
}

TEST(ConsoleRead, ValuesCutByTheBufferEndReadWhole) {
    // The same two records placed so that the buffer's end falls before,
    // inside and after the first value and between its CR and LF.
    for (std::size_t at = 65529; at <= 65537; ++at) {
        SCOPED_TRACE(at);
        std::string input(at, '\n');
        input += "-1234\r\n56 x\r\n";
        FileSource file(input);
        console::Reader& r = file.r;
        std::int32_t a = 0, b = 0, c = 0;
        EXPECT_EQ(r.read({a, b}), ReadStatus::OK);
        EXPECT_EQ(a, -1234);
        EXPECT_EQ(b, 56);
        EXPECT_EQ(r.read({c}), ReadStatus::END_OF_FILE);
    }
}

TEST(ConsoleRead, AFailedValueIsPlacedByItsLineAndText) {
    // The line of the value and its whole text, also where the buffer's end
    // falls inside the value and after many lines have gone by.
    const struct {
        std::string before;  // the records before the bad one
        std::string record;
        ReadStatus status;
        long line;
        std::string text;
    } cases[] = {
        {"", "x12\n", ReadStatus::SYNTAX_ERROR, 1, "x12"},
        {"1\n2\r\n\n", "12x,4\n", ReadStatus::SYNTAX_ERROR, 4, "12x"},
        {"", "1e", ReadStatus::SYNTAX_ERROR, 1, "1e"},
        {"", "99999999999 1\n", ReadStatus::OVERFLOW, 1, "99999999999"},
        {"", std::string(60, '7') + "/\n", ReadStatus::OVERFLOW, 1, std::string(40, '7') + "..."},  // at most 40 shown
        {std::string(65530, '\n'), "12345678x\n", ReadStatus::SYNTAX_ERROR, 65531, "12345678x"},
        {std::string(65533, '\n'), "-1.5e3q\n", ReadStatus::SYNTAX_ERROR, 65534, "-1.5e3q"},
        {std::string(70000, '\n'), "5000000000\n", ReadStatus::OVERFLOW, 70001, "5000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FileSource src(c.before + c.record);
        std::int32_t a = 0;
        ReadStatus st = src.r.read({a});
        while (st == ReadStatus::OK) st = src.r.read({a});
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(src.r.line(), c.line);
        EXPECT_EQ(src.r.offending_value(), c.text);
    }
}

TEST(ConsoleRead, AQuoteLeftOpenIsToldFromAnEmptyInput) {
    const struct {
        const char* input;
        bool in_quote;
        char quote;
    } cases[] = {
        {"", false, 0},
        {"  \n\n", false, 0},
        {"'abc\n", true, '\''},
        {"\"ab\ncd", true, '"'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        FileSource src(c.input);
        char name[12];
        EXPECT_EQ(src.r.read({console::Target(name, sizeof name)}), ReadStatus::END_OF_FILE);
        EXPECT_EQ(src.r.ended_in_quote(), c.in_quote);
        EXPECT_EQ(src.r.quote(), c.quote);
    }
}

// Everything a reader gives over read statements (as in run(): "i" an
// integer, "tN" a text of N characters): each item's status and value, and
// where the reading stopped: line(), and after a failure what the messages
// take from it (end_line() and the open quote, or the offending text).
std::string trace(console::Reader& r, const std::vector<std::string>& statements) {
    std::string out;
    ReadStatus st = ReadStatus::OK;
    bool integer = false;
    for (std::size_t s = 0; s < statements.size() && st == ReadStatus::OK; ++s) {
        r.begin();
        std::istringstream items(statements[s]);
        std::string kind;
        while (st == ReadStatus::OK && items >> kind) {
            integer = kind == "i";
            if (integer) {
                std::int32_t v = -99;
                st = r.item(v);
                out += ' ';
                out += std::to_string(v);
            } else {
                std::string text(std::stoul(kind.substr(1)), '#');
                st = r.item(text.data(), text.size());
                out += " [" + text + "]";
            }
            out += ':';
            out += std::to_string(static_cast<int>(st));
        }
        out += " |";
    }
    out += " line " + std::to_string(r.line());
    if (st == ReadStatus::END_OF_FILE) {
        out += " end " + std::to_string(r.end_line()) + " quote " + std::to_string(int(r.quote()));
    } else if (integer && (st == ReadStatus::SYNTAX_ERROR || st == ReadStatus::OVERFLOW)) {
        out += " text '" + r.offending_value() + "'";
    }
    return out;
}

// The integer fast path of a file source against the general rules, which
// alone read a memory source: the same trace for every input, also where
// the file's buffer ends before, inside or just after a value. A first
// statement reads a 0 from a line of its own: the file's first item fills
// the buffer by the general rules, the input's items then meet the bytes
// already read.
std::string traced_both_ways(const std::string& input, std::vector<std::string> statements) {
    const std::string bytes = "0\n" + input;
    statements.insert(statements.begin(), "i");
    console::Reader memory;
    memory.open_memory(bytes.data(), bytes.size());
    FileSource file(bytes);
    const std::string from_file = trace(file.r, statements);
    const std::string from_memory = trace(memory, statements);
    EXPECT_EQ(from_file, from_memory);
    return from_file;
}

TEST(ConsoleRead, TheFastPathGivesWhatTheGeneralRulesGive) {
    const struct {
        std::string input;
        std::vector<std::string> statements;
    } tricky[] = {
        {"  67  73  78\r\n  79  85\r\n 100\r\n", {"i i i i i i"}},
        {"999999999 -999999999 1000000000 -1000000000 2147483647 -2147483648\n", {"i i i i i i"}},
        {"2147483648\n", {"i"}},
        {"-2147483649 1\n", {"i i"}},
        {"0000000000012 000000000 0999999999 00000000000000000000000000000000000000000000000001\n", {"i i i i"}},
        {"+5 -0 +0 -17\n", {"i i i i"}},
        {"- 5\n", {"i i"}},
        {"+-3\n", {"i"}},
        {"--1\n", {"i"}},
        {"5\r6\n", {"i"}},
        {"5\r", {"i", "i"}},
        {"12\r\r\n", {"i"}},
        {"1\r\n\r\n\r\n2\r\n", {"i", "i"}},
        {"\t1\n\n\t \r\n 2\t3 ", {"i i i"}},
        {std::string("12\0 3\n", 6), {"i i"}},
        {std::string("1 \0\n", 4), {"i i"}},
        {"1,2 ,3, 4,,5/6\n7\n", {"i i i i i i i i", "i"}},
        {"7/ 8\n9 /\n10,/\n", {"i i", "i i", "i i"}},
        {",5\n,\n", {"i i", "i i"}},
        {"1.5 2e3 3. .4 5d-1 -6.7 7E+1\n", {"i i i i i i i"}},
        {"12a 3\n", {"i i"}},
        {"1x\n", {"i"}},
        {"12", {"i"}},
        {"12", {"i i"}},
        {"-", {"i"}},
        {"+", {"i"}},
        {"", {"i"}},
        {"\n\n", {"i"}},
        {"abc 12 de 34\n", {"t3 i t1 i"}},
        {"'12' 3\n", {"i"}},
        {"'ab\ncd' 5\n", {"t6 i"}},
        {"1 2 3\n4 5 6\n", {"i", "i i", "i"}},
        {"3*5\n", {"i"}},
        {"12;\n", {"i"}},
        {"1\v2\n", {"i"}},
        {"1\f2\n", {"i"}},
        {"1 \f2\n", {"i i"}},
        {"1 \v2\n", {"i i"}},
    };
    // What both give for the common form, to show the trace is the reading's.
    EXPECT_EQ(traced_both_ways(" 67\t-8\r\n 9\r\n", {"i i i"}), " 0:0 | 67:0 -8:0 9:0 | line 3");
    std::vector<std::size_t> pads = {0};
    for (std::size_t k = 1; k <= 14; ++k) pads.push_back(65536 - 2 - k);  // behind the "0\n"
    for (const auto& c : tricky) {
        for (const std::size_t pad : pads) {
            SCOPED_TRACE(testing::Message() << "input '" << c.input << "' after " << pad << " line ends");
            traced_both_ways(std::string(pad, '\n') + c.input, c.statements);
        }
    }

    // Random inputs over the bytes that matter, mostly integer items.
    std::mt19937 random(20);
    const std::string alphabet = "0123456789012345678901234567890123456789      \t\r\n\r\n,/+-.eEdx'\"";
    for (int n = 0; n < 3000; ++n) {
        std::string input(random() % 48, ' ');
        for (char& b : input) b = alphabet[random() % alphabet.size()];
        if (n % 20 == 0) input.insert(0, 65536 - 2 - random() % 24, '\n');
        std::vector<std::string> statements(1 + random() % 3);
        for (std::string& s : statements) {
            for (unsigned i = 0, items = 1 + random() % 8; i < items; ++i) {
                s += random() % 8 == 0 ? " t" + std::to_string(random() % 6) : " i";
            }
        }
        const std::size_t shown = std::min(input.find_first_not_of('\n'), input.size());
        SCOPED_TRACE(testing::Message() << "input '" << input.substr(shown) << "' after " << shown << " line ends");
        traced_both_ways(input, statements);
    }
}

TEST(ConsoleRead, BadFileDescriptorIsAnIoError) {
    console::Reader r;
    r.open_fd(-5);  // never a valid descriptor: read() fails with EBADF
    std::int32_t v = 0;
    // A negative descriptor is treated as no source at all.
    EXPECT_EQ(r.read({v}), ReadStatus::END_OF_FILE);
    r.open_fd(999);  // not open in this process
    EXPECT_EQ(r.read({v}), ReadStatus::IO_ERROR);
    EXPECT_NE(r.io_errno(), 0);
}

}  // namespace
