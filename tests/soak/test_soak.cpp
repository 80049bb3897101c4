// test_soak.cpp - 200 generated AT files, each run through the built program.
//
// Each case makes a file with the sample generator (its own seed, 1 to 500
// beats), lays its values out anew (values spread over lines at random,
// blanks, tabs or commas between them, empty lines, with and without
// decimals or an exponent, LF or CR LF line ends, with or without a final
// line end) and damages some files in one of the ways files of this field
// arrive: cut short, a stray letter, a value beyond 32 bits, NUL bytes.
// Every run must end within its deadline with either
//   exit 0, nothing on standard error and a complete bitmap, whose bytes and
//   transcript equal those of the generator's own file of the same values;
// or
//   a non-zero exit, one line on standard error naming the file and what is
//   wrong, and no bitmap nor any other file left beside the data file.
// Which of the two is known from the damage, and the test asks for it.
//
// The cases come from a fixed stream (DZ_SOAK_SEED in the environment
// changes it), so a failure names its case and seed and can be run again.
// They are split into shards that ctest runs side by side; SoakBatch runs
// all of them once more as one batch on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bmp_read.h"
#include "program_run.h"
#include "random.h"

namespace fs = std::filesystem;

namespace {

constexpr int CASES = 200;
constexpr int SHARDS = 8;
constexpr int DEADLINE_SECONDS = 60;  // a hang guard, far beyond a run's time even under sanitizers

// splitmix64, the same stream on every machine.
using Rng = dztest::SplitMix64;

std::uint64_t base_seed() {
    const char* s = std::getenv("DZ_SOAK_SEED");
    return s != nullptr && *s != '\0' ? std::strtoull(s, nullptr, 0) : 0x50a4u;
}

using dztest::RunResult;
using dztest::slurp;

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-soak") {}
};

// Runs a program with argv, standard input from input, outside the data
// folder; headless, in a fixed locale, with the drive d: at drive. A run
// past the deadline comes back with timed_out set, for the caller to report.
RunResult run(const std::vector<std::string>& args, const std::string& input, const fs::path& drive) {
    dztest::RunOptions o;
    o.seconds = DEADLINE_SECONDS;
    o.report_timeout = false;
    return dztest::run(args, input, drive, o);
}

// The values of a generator's file: NA beats of 64 channels.
struct Values {
    int na = 0;
    std::vector<long> v;  // 64 per beat
};

bool parse_generated(const std::string& text, Values& out) {
    std::istringstream in(text);
    std::string first;
    if (!std::getline(in, first)) return false;
    out.na = std::atoi(first.c_str());
    long header = 0;
    for (int beat = 1; beat <= out.na; ++beat) {
        if (!(in >> header) || header != beat) return false;
        for (int j = 0; j < 64; ++j) {
            long x = 0;
            if (!(in >> x)) return false;
            out.v.push_back(x);
        }
    }
    return true;
}

enum class Damage { NONE, NUL_IN_NOTE, CUT, STRAY_LETTER, BEYOND_32_BITS, NUL_IN_VALUES };

const char* damage_name(Damage d) {
    switch (d) {
        case Damage::NONE: return "none";
        case Damage::NUL_IN_NOTE: return "a NUL in the first line's note";
        case Damage::CUT: return "cut short";
        case Damage::STRAY_LETTER: return "a stray letter";
        case Damage::BEYOND_32_BITS: return "a value beyond 32 bits";
        case Damage::NUL_IN_VALUES: return "a NUL among the values";
    }
    return "?";
}

// One file laid out anew, with the place of every value that is read.
struct Layout {
    std::string bytes;
    std::vector<std::size_t> token_start, token_end;  // NA, then per beat the header and its 64 values
    std::vector<bool> is_channel_value;
    std::string description;
};

Layout lay_out(const Values& vals, Rng& rng) {
    Layout l;
    const bool crlf = rng.chance(50);
    const std::string eol = crlf ? "\r\n" : "\n";
    const int break_percent = rng.below(4) == 0 ? 0 : 3 + rng.below(40);  // 0: one line per beat
    const int decimal_percent = rng.chance(40) ? 5 + rng.below(90) : 0;
    const bool final_eol = rng.chance(70);
    const bool note = rng.chance(60);
    const bool header_rest = rng.chance(30);
    static const char* const SEPARATORS[] = {" ", "  ", ",", ", ", "\t", " ,", " \t "};

    auto token = [&](const std::string& t, bool channel) {
        l.token_start.push_back(l.bytes.size());
        l.bytes += t;
        l.token_end.push_back(l.bytes.size());
        l.is_channel_value.push_back(channel);
    };
    auto number = [&](long v) {
        if (rng.below(100) >= decimal_percent) return std::to_string(v);
        switch (rng.below(4)) {  // each of these reads as v, truncated toward zero
            case 0: return std::to_string(v) + "." + std::to_string(rng.below(10));
            case 1: return std::to_string(v) + ".";
            case 2: return std::to_string(v) + "." + std::to_string(rng.below(1000)) + "e0";
            default: return "0." + std::to_string(v) + std::to_string(rng.below(10)) + "E" + std::to_string(std::to_string(v).size());
        }
    };

    token(std::to_string(vals.na), false);
    if (note) l.bytes += " beats x 64 channels (soak)";
    l.bytes += eol;
    for (int beat = 1; beat <= vals.na; ++beat) {
        if (rng.chance(3)) l.bytes += eol;  // an empty line
        token(std::to_string(beat), false);
        if (header_rest) l.bytes += " 11 22 header note";
        l.bytes += eol;
        for (int j = 0; j < 64; ++j) {
            if (j > 0) {
                if (rng.below(100) < break_percent) {
                    l.bytes += rng.chance(20) ? " " + eol : eol;
                    if (rng.chance(2)) l.bytes += eol;
                } else {
                    l.bytes += SEPARATORS[rng.below(7)];
                }
            } else if (rng.chance(10)) {
                l.bytes += " ";
            }
            token(number(vals.v[std::size_t(beat - 1) * 64 + std::size_t(j)]), true);
        }
        if (beat < vals.na || final_eol) l.bytes += eol;
    }
    std::ostringstream d;
    d << (crlf ? "CR LF" : "LF") << ", breaks " << break_percent << "%, decimals " << decimal_percent
      << "%, " << (final_eol ? "final line end" : "no final line end") << (note ? ", note" : "")
      << (header_rest ? ", header rest" : "");
    l.description = d.str();
    return l;
}

// Where the run's message places a value that cannot be read: its line and
// its text up to the next separator, a NUL shown as '?'.
std::string value_at(const std::string& bytes, std::size_t at) {
    const long line = std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(at), '\n') + 1;
    std::string text;
    for (std::size_t k = at; k < bytes.size() && std::string_view(" \t,/\r\n").find(bytes[k]) == std::string_view::npos; ++k)
        text += bytes[k] == '\0' ? '?' : bytes[k];
    return ", line " + std::to_string(line) + ": '" + text + "'";
}

// True when text is one whole value of the reader's grammar (reader.h):
// [+|-] digits [. [digits]] or [+|-] . digits, then an optional exponent
// (D|E|Q|d|e|q) [+|-] digits.
bool is_number(const std::string& text) {
    std::size_t i = 0;
    const auto sign = [&] {
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    };
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > from;
    };
    sign();
    bool mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa = digits() || mantissa;
    }
    if (!mantissa) return false;
    if (i < text.size() && std::string_view("DEQdeq").find(text[i]) != std::string_view::npos) {
        ++i;
        sign();
        if (!digits()) return false;
    }
    return i == text.size();
}

// What the run says of the file l cut to its first k bytes (k before the
// start of its last value). The first value not whole there is missing: the
// end of the file, placed at the file's last line and, on the command line,
// by the beat being read; unless the cut leaves the start of a value that is
// no number by itself ("12.345e", "0.12E"), which is a syntax error at that
// value. The messages as damage() gives them.
void cut_short(Layout& l, std::size_t k, std::string& expected, std::string& after, std::string& batch) {
    std::size_t t = 0;  // the first value not whole
    while (l.token_end[t] <= k) ++t;
    const std::string na_text = l.bytes.substr(l.token_start[0], std::min(k, l.token_end[0]) - l.token_start[0]);
    const std::string part = l.token_start[t] < k ? l.bytes.substr(l.token_start[t], k - l.token_start[t]) : "";
    l.bytes.resize(k);
    if (!part.empty() && !is_number(part)) {
        expected = "list-directed I/O syntax error, unit 7, file ";
        after = value_at(l.bytes, l.token_start[t]);
        batch = "list-directed I/O syntax error" + after;
        return;
    }
    const std::size_t missing = part.empty() ? t : t + 1;  // NA, then 65 values per beat (its header first)
    const long ends = std::count(l.bytes.begin(), l.bytes.end(), '\n');
    const long line = !l.bytes.empty() && l.bytes.back() == '\n' ? ends : ends + 1;
    expected = "end-of-file during read, unit 7, file ";
    after = ", line " + std::to_string(line);
    const std::string beat = missing == 0 ? "the number of beats"
                                          : "beat " + std::to_string((missing - 1) / 65 + 1) + " of " + na_text;
    batch = "end-of-file during read (" + beat + ", line " + std::to_string(line) + ")";
}

// The damage, applied to the laid-out bytes; true when the run must fail.
// expected: the dialogue's message up to the file's name; after: what
// follows the name; batch: the command line's message after its
// "dezadari: FILE: ".
bool damage(Layout& l, Damage d, Rng& rng, std::string& expected, std::string& after, std::string& batch) {
    batch.clear();
    const std::size_t n = l.token_start.size();
    const std::size_t last_value = l.token_start[n - 1];
    switch (d) {
        case Damage::NONE:
            return false;
        case Damage::NUL_IN_NOTE: {
            // After NA on the first line: the rest of that line is never read.
            const std::size_t at = l.token_end[0];
            l.bytes.insert(at, std::string(" \0note\0", 7));
            return false;
        }
        case Damage::CUT:
            // Anywhere before the last value starts: some value is then missing.
            cut_short(l, static_cast<std::size_t>(rng.next() % last_value), expected, after, batch);
            return true;
        case Damage::STRAY_LETTER: {
            const std::size_t t = static_cast<std::size_t>(rng.below(static_cast<int>(n)));
            const char letter = static_cast<char>((rng.chance(50) ? 'a' : 'A') + rng.below(26));
            // Glued to the end of a value, or standing alone before it.
            if (rng.chance(50)) l.bytes.insert(l.token_end[t], 1, letter);
            else l.bytes.insert(l.token_start[t], std::string(1, letter) + " ");
            after = value_at(l.bytes, l.token_start[t]);
            expected = "list-directed I/O syntax error, unit 7, file ";
            return true;
        }
        case Damage::BEYOND_32_BITS: {
            static const char* const BIG[] = {"2147483648", "-2147483649", "4294967296", "99999999999999999999",
                                              "3e10", "2147483648.5", "-9223372036854775809"};
            std::size_t t;
            do t = static_cast<std::size_t>(rng.below(static_cast<int>(n)));
            while (!l.is_channel_value[t]);
            l.bytes.replace(l.token_start[t], l.token_end[t] - l.token_start[t], BIG[rng.below(7)]);
            after = value_at(l.bytes, l.token_start[t]);
            expected = "integer overflow during read (a value beyond the 4-byte range), unit 7, file ";
            return true;
        }
        case Damage::NUL_IN_VALUES: {
            std::size_t t;
            do t = static_cast<std::size_t>(rng.below(static_cast<int>(n)));
            while (!l.is_channel_value[t]);
            const int how = rng.below(3);
            if (how == 0) l.bytes.insert(l.token_end[t], 1, '\0');                     // glued after
            else if (how == 1) l.bytes.insert(l.token_start[t], 1, '\0');              // glued before
            else l.bytes.replace(l.token_start[t], l.token_end[t] - l.token_start[t],  // in its place
                                 std::string(1 + std::size_t(rng.below(3)), '\0'));
            after = value_at(l.bytes, l.token_start[t]);
            expected = "list-directed I/O syntax error, unit 7, file ";
            return true;
        }
    }
    return false;
}

int lines_in(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

constexpr std::uint64_t BITMAP_BYTES = 54 + 621 * ((991 * 3 + 3) / 4 * 4);

// A complete bitmap of the chart's rectangle: the headers say 991 x 621 at
// 24 bits and the file holds exactly the size they announce.
void expect_complete_bitmap(const std::string& b, const std::string& where) {
    ASSERT_EQ(b.size(), BITMAP_BYTES) << where;
    const auto u32 = [&](std::size_t at) { return dztest::le32(b, at); };
    EXPECT_EQ(b.substr(0, 2), "BM") << where;
    EXPECT_EQ(u32(2), BITMAP_BYTES) << where;
    EXPECT_EQ(u32(10), 54u) << where;
    EXPECT_EQ(u32(18), 991u) << where;
    EXPECT_EQ(u32(22), 621u) << where;
}

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, EveryRunEndsWholeOrWithOneClearMessage) {
    const std::uint64_t seed = base_seed();
    const Damage kinds[] = {Damage::CUT, Damage::STRAY_LETTER, Damage::BEYOND_32_BITS, Damage::NUL_IN_VALUES,
                            Damage::NUL_IN_NOTE};
    int whole = 0, refused = 0;
    for (int c = GetParam(); c < CASES; c += SHARDS) {
        Rng rng{seed * 1000003u + std::uint64_t(c)};
        const int na = c == 0 ? 1 : c == 1 ? 500 : 1 + rng.below(500);
        const std::uint64_t gen_seed = rng.next() % 1000000007u;
        const Damage d = rng.chance(45) ? kinds[rng.below(5)] : Damage::NONE;

        Drive drive;
        const std::string stem = "soak" + std::to_string(c);
        const fs::path data = drive.map() / (stem + ".txt");
        const RunResult gen = run({DZ_MAKE_SAMPLE, std::to_string(na), data.string(), std::to_string(gen_seed)}, "",
                            drive.root);
        ASSERT_EQ(gen.status, 0) << gen.err;
        const std::string generated = slurp(data);
        Values vals;
        ASSERT_TRUE(parse_generated(generated, vals)) << "case " << c;
        ASSERT_EQ(vals.na, na);

        Layout l = lay_out(vals, rng);
        std::string expected, after, batch;
        const bool must_fail = damage(l, d, rng, expected, after, batch);
        std::ofstream(data, std::ios::binary | std::ios::trunc) << l.bytes;

        std::ostringstream what;
        what << "case " << c << " (DZ_SOAK_SEED=" << seed << "): " << na << " beats, generator seed " << gen_seed
             << ", " << l.description << ", damage: " << damage_name(d);
        SCOPED_TRACE(what.str());

        const RunResult r = run({DZ_PROGRAM}, stem + "\n", drive.root);
        ASSERT_FALSE(r.timed_out) << "the run did not end within " << DEADLINE_SECONDS << " s";
        const std::string name = "d:\\data\\map\\" + stem;
        if (must_fail) {
            EXPECT_NE(r.status, 0);
            EXPECT_EQ(lines_in(r.err), 1) << r.err;
            EXPECT_EQ(r.err, "dezadari: " + expected + name + ".txt" + after + "\n");
            EXPECT_NE(r.out.find(" reading a file  :" + name + ".txt"), std::string::npos) << r.out;
            EXPECT_EQ(files_in(drive.map()), std::vector<std::string>{stem + ".txt"}) << "nothing else is left";
            ++refused;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        // One beat has no variation to analyse, and the run says so.
        EXPECT_EQ(r.err, na == 1 ? "dezadari: no variation between the beats: every loading is 0\n" : "");
        EXPECT_EQ(files_in(drive.map()), (std::vector<std::string>{stem + ".txt", stem + "eig.bmp"}));
        const std::string bitmap = slurp(drive.map() / (stem + "eig.bmp"));
        expect_complete_bitmap(bitmap, "the bitmap");

        // The same values in the generator's own layout give the same run.
        std::ofstream(data, std::ios::binary | std::ios::trunc) << generated;
        fs::remove(drive.map() / (stem + "eig.bmp"));
        const RunResult clean = run({DZ_PROGRAM}, stem + "\n", drive.root);
        ASSERT_EQ(clean.status, 0) << clean.err;
        EXPECT_EQ(r.out, clean.out) << "the transcript differs from the generator's own layout";
        EXPECT_TRUE(bitmap == slurp(drive.map() / (stem + "eig.bmp")))
            << "the bitmap differs from the generator's own layout";
        ++whole;
    }
    std::printf("soak shard %d: %d runs whole, %d refused with a message\n", GetParam(), whole, refused);
}

INSTANTIATE_TEST_SUITE_P(Shards, Soak, ::testing::Range(0, SHARDS));

// The same 200 cases as one batch on the command line, 8 files at once: the
// batch ends, each damaged file is one line on standard error with the
// dialogue's message and leaves nothing, every other file has its complete
// bitmap, and the summary has a row per file with the right status.
TEST(SoakBatch, DamagedFilesAmongGoodOnesAtEightJobs) {
    const std::uint64_t seed = base_seed();
    const Damage kinds[] = {Damage::CUT, Damage::STRAY_LETTER, Damage::BEYOND_32_BITS, Damage::NUL_IN_VALUES,
                            Damage::NUL_IN_NOTE};
    Drive drive;
    std::vector<std::string> args = {DZ_PROGRAM, "-j", "8", "--format", "bmp", "--summary", (drive.root / "s.csv").string()};
    std::vector<std::string> want_files, want_err, want_status;
    for (int c = 0; c < CASES; ++c) {
        Rng rng{seed * 1000003u + std::uint64_t(c)};
        const int na = c == 0 ? 1 : c == 1 ? 500 : 1 + rng.below(500);
        const std::uint64_t gen_seed = rng.next() % 1000000007u;
        const Damage d = rng.chance(45) ? kinds[rng.below(5)] : Damage::NONE;
        const std::string stem = "soak" + std::to_string(c);
        const fs::path data = drive.map() / (stem + ".txt");
        const RunResult gen = run({DZ_MAKE_SAMPLE, std::to_string(na), data.string(), std::to_string(gen_seed)}, "",
                                  drive.root);
        ASSERT_EQ(gen.status, 0) << gen.err;
        Values vals;
        ASSERT_TRUE(parse_generated(slurp(data), vals)) << "case " << c;
        Layout l = lay_out(vals, rng);
        std::string expected;
        std::string after;
        std::string batch;
        const bool must_fail = damage(l, d, rng, expected, after, batch);
        std::ofstream(data, std::ios::binary | std::ios::trunc) << l.bytes;
        args.push_back(data.string());
        want_files.push_back(stem + ".txt");
        want_status.push_back(must_fail ? "failed" : "ok");
        if (must_fail) {
            // The batch's line names the file first, so the message has no ", file NAME" tail.
            const std::string tail = ", unit 7, file ";
            ASSERT_EQ(expected.substr(expected.size() - tail.size()), tail);
            if (batch.empty()) batch = expected.substr(0, expected.size() - tail.size()) + after;
            want_err.push_back("dezadari: " + data.string() + ": " + batch);
        } else {
            want_files.push_back(stem + "eig.bmp");
            // One beat has no variation to analyse: the file is done, with a note.
            if (na == 1) want_err.push_back("dezadari: " + data.string() + ": no variation between the beats: every loading is 0");
        }
    }
    std::sort(want_files.begin(), want_files.end());
    const auto failures = std::count(want_status.begin(), want_status.end(), "failed");

    dztest::RunOptions o;
    o.seconds = 4 * DEADLINE_SECONDS;
    const RunResult r = dztest::run(args, "", drive.root, o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, failures == 0 ? 0 : 1) << r.err;
    std::vector<std::string> err;
    std::istringstream e(r.err);
    for (std::string line; std::getline(e, line);) err.push_back(line);
    EXPECT_EQ(err, want_err);
    EXPECT_EQ(lines_in(r.out), CASES - int(failures));
    EXPECT_EQ(files_in(drive.map()), want_files);
    for (const std::string& f : want_files) {
        if (f.find("eig.bmp") != std::string::npos) expect_complete_bitmap(slurp(drive.map() / f), f);
    }
    std::istringstream summary(slurp(drive.root / "s.csv"));
    std::string row;
    std::getline(summary, row);
    for (int c = 0; c < CASES; ++c) {
        ASSERT_TRUE(std::getline(summary, row));
        const std::string prefix = (drive.map() / ("soak" + std::to_string(c) + ".txt")).string() + "," +
                                   want_status[std::size_t(c)] + ",";
        EXPECT_EQ(row.rfind(prefix, 0), 0u) << row;
    }
}

}  // namespace
