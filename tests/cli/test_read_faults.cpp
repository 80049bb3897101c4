// test_read_faults.cpp - what a data file that cannot be read reports, and
// where: the dialogue's whole line and the command line's message, from the
// one fault the reader returns, read from memory and from a file (through
// the reader's buffer, whose refills must not lose the place).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "atfile.h"
#include "filework.h"
#include "temp_file.h"

namespace {

// One beat: its header line, then channels 1..64 (value base + J), eight per line.
std::string beat(int header, int base, const std::string& eol = "\n") {
    std::string s = std::to_string(header) + eol;
    for (int J = 1; J <= 64; ++J) s += std::to_string(base + J) + (J % 8 == 0 ? eol : " ");
    return s;
}

struct Fault {
    bool aborted = false;
    std::string whole;  // the dialogue's line, without "dezadari: "
    std::string batch;  // the command line's message after "dezadari: FILE: "
};

// read_at() of file under the name data/p04.txt, from memory or from a
// temporary file.
Fault read_fault(const std::string& file, bool from_file) {
    Fault f;
    console::Reader unit;
    std::optional<dztest::TempFile> tmp;
    if (from_file) {
        tmp.emplace(file);
        unit.open_fd(tmp->fd());
    } else {
        unit.open_memory(file.data(), file.size());
    }
    console::LineCollector lines;
    const auto IAT = std::make_unique<RawTable>();
    std::int32_t NA = 0;
    try {
        read_at(unit, lines, "data/p04.txt", NA, *IAT);
    } catch (const ReadAborted& end) {
        f.aborted = true;
        f.whole = end.message;
        f.batch = detail::batch_message(end.fault);
    }
    return f;
}

TEST(ReadFault, EachFaultIsPlacedForTheDialogueAndTheCommandLine) {
    const std::string at = ", unit 7, file data/p04.txt";
    const std::string eof = "end-of-file during read";
    const std::string overflow = "integer overflow during read (a value beyond the 4-byte range)";
    const std::string cut = "2\n" + beat(1, 100) + "2\n1 2 3";  // beat 2 ends on line 12
    std::string long_file = "500\n";                           // 300 beats: past the reader's 64 KiB
    for (int I = 1; I <= 300; ++I) long_file += beat(I, 1000 * I);
    std::string digits;
    for (int k = 0; k < 7000; ++k) digits += "1234567890";
    const std::string first40 = digits.substr(0, 40) + "...";
    const struct {
        const char* what;
        std::string file;
        std::string whole, batch;
    } cases[] = {
        {"empty", "", eof + at + ", line 1", eof + " (the number of beats, line 1)"},
        {"only empty lines", "\n  \n\r\n", eof + at + ", line 3", eof + " (the number of beats, line 3)"},
        {"inside a beat, no final line end", cut, eof + at + ", line 12", eof + " (beat 2 of 2, line 12)"},
        {"inside a beat, final LF", cut + "\n", eof + at + ", line 12", eof + " (beat 2 of 2, line 12)"},
        {"inside a beat, empty lines after", cut + "\n\n\n", eof + at + ", line 14", eof + " (beat 2 of 2, line 14)"},
        {"inside a beat, CR LF, a lone CR last", "2\r\n" + beat(1, 100, "\r\n") + "2\r\n1 2 3\r",
         eof + at + ", line 12", eof + " (beat 2 of 2, line 12)"},
        {"before a header", "2\n" + beat(1, 100), eof + at + ", line 10", eof + " (beat 2 of 2, line 10)"},
        {"a long file ends early", long_file, eof + at + ", line 2701", eof + " (beat 301 of 500, line 2701)"},
        {"a header that is not a number", "1\nbeat1\n", "list-directed I/O syntax error" + at + ", line 2: 'beat1'",
         "list-directed I/O syntax error, line 2: 'beat1'"},
        {"70,000 digits", "1\n1\n" + digits + "\n", overflow + at + ", line 3: '" + first40 + "'",
         overflow + ", line 3: '" + first40 + "'"},
        {"65,536 digits, then a letter", "1\n1\n" + std::string(65536, '0') + "x 5\n",
         "list-directed I/O syntax error" + at + ", line 3: '" + std::string(40, '0') + "...'",
         "list-directed I/O syntax error, line 3: '" + std::string(40, '0') + "...'"},
        {"NA beyond 500", "501\n", "na = 501 is more than the 500 beats the program holds" + at,
         "na = 501 is more than the 500 beats the program holds"},
    };
    for (const auto& c : cases) {
        for (const bool from_file : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (from_file ? ", from a file" : ", from memory"));
            const Fault f = read_fault(c.file, from_file);
            EXPECT_TRUE(f.aborted);
            EXPECT_EQ(f.whole, c.whole);
            EXPECT_EQ(f.batch, c.batch);
        }
    }
}

}  // namespace
