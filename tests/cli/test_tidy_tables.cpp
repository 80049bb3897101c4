// test_tidy_tables.cpp - the loadings and scores tables: every row and cell
// read back with a CSV reader (csv_rows, and Python's csv reader or pandas)
// against the FileResult it came from; the chart's node of each channel as
// the chart page places it; names that need quoting or the formula guard;
// the command line's tables after the batch, on standard output, refused
// where they would overwrite a file of the batch, without rows for a
// failed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "batch.h"
#include "batch_fixtures.h"
#include "chartpage.h"
#include "read_back.h"
#include "recording_chart.h"
#include "results.h"
#include "shell_command.h"

namespace {

namespace fs = std::filesystem;

using dztest::Captured;
using dztest::Folder;
using dztest::slurp;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The float a cell reads back as, by strtof (to the nearest float).
float read_float(const std::string& cell) { return std::strtof(cell.c_str(), nullptr); }

// A result with loadings and scores that need every digit, a few that are
// special, and the recorded channel numbers of a file that skips 25, 32, 39
// and 46; seed varies the numbers from file to file.
FileResult table_result(const std::string& file, int seed, std::int32_t beats) {
    FileResult r;
    r.file = file;
    r.ok = true;
    r.beats = beats;
    for (std::size_t k = 0; k < 60; ++k) {
        r.kept_channels[k] = std::int32_t(k + 1 + (k >= 24) + (k >= 30) + (k >= 36) + (k >= 42));
        for (std::size_t j = 0; j < 3; ++j) {
            r.loadings[j][k] = float(std::sin(double(k * 3 + j + 1) * 0.7 + seed));
            r.map_values[j][k] = std::int16_t(std::trunc(double(r.loadings[j][k]) * 100.0));
        }
    }
    for (std::size_t j = 0; j < 3; ++j) {
        r.scores[j].resize(std::size_t(beats));
        for (std::size_t b = 0; b < r.scores[j].size(); ++b)
            r.scores[j][b] = float(std::cos(double(b * 5 + j) * 0.3 + seed) * 1234.5678);
    }
    return r;
}

// --- the rows as text ---

TEST(TidyTables, HeadersAndTheNumbersAsPlainShortestTexts) {
    EXPECT_EQ(loadings_header(), "file,component,channel,position,ring,loading,map_value\n");
    EXPECT_EQ(scores_header(), "file,beat,score1,score2,score3\n");
    // The shortest text that reads back to the float, without the JSON's ".0";
    // a value that is not finite is an empty cell.
    const struct {
        float x;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},      {-0.0f, "-0"},        {0.0f, "0"},     {1.0f, "1"},  {-1.0f, "-1"},
        {1e-5f, "1e-05"},   {0.33333334f, "0.33333334"},           {16777216.0f, "16777216"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},       {kNaN, ""},   {kInf, ""}, {-kInf, ""},
    };
    for (const auto& c : cases) {
        FileResult r = table_result("p.txt", 0, 1);
        r.loadings[1][6] = c.x;
        r.scores[2][0] = c.x;
        const auto loadings = csv_rows(loadings_rows(r));
        const auto scores = csv_rows(scores_rows(r));
        ASSERT_EQ(loadings.size(), 180u);
        ASSERT_EQ(scores.size(), 1u);
        EXPECT_EQ(loadings[60 + 6][5], c.text) << c.x;
        EXPECT_EQ(scores[0][4], c.text) << c.x;
    }
}

// Every row of both tables, in order, against the result: the loadings by
// component, then kept channel; the scores by beat; each float back to its bits.
TEST(TidyTables, EveryRowAndCellReadsBackToTheResult) {
    const FileResult r = table_result("study/p01.txt", 3, 7);
    const auto loadings = csv_rows(loadings_rows(r));
    ASSERT_EQ(loadings.size(), 180u);
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t k = 0; k < 60; ++k) {
            const std::vector<std::string>& row = loadings[j * 60 + k];
            SCOPED_TRACE("component " + std::to_string(j + 1) + ", kept channel " + std::to_string(k + 1));
            ASSERT_EQ(row.size(), 7u);
            EXPECT_EQ(row[0], "study/p01.txt");
            EXPECT_EQ(row[1], std::to_string(j + 1));
            EXPECT_EQ(row[2], std::to_string(r.kept_channels[k]));
            EXPECT_EQ(bits(read_float(row[5])), bits(r.loadings[j][k])) << row[5];
            EXPECT_EQ(row[6], std::to_string(r.map_values[j][k]));
        }
    }
    std::vector<std::string> channels;
    for (std::size_t k = 0; k < 60; ++k) channels.push_back(loadings[k][2]);
    for (const char* never : {"25", "32", "39", "46"})
        EXPECT_EQ(std::count(channels.begin(), channels.end(), never), 0) << never;
    EXPECT_EQ(channels.front(), "1");
    EXPECT_EQ(channels.back(), "64");

    const auto scores = csv_rows(scores_rows(r));
    ASSERT_EQ(scores.size(), 7u);
    for (std::size_t b = 0; b < 7; ++b) {
        ASSERT_EQ(scores[b].size(), 5u);
        EXPECT_EQ(scores[b][0], "study/p01.txt");
        EXPECT_EQ(scores[b][1], std::to_string(b + 1));
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_EQ(bits(read_float(scores[b][2 + j])), bits(r.scores[j][b])) << "beat " << b + 1 << ": " << scores[b][2 + j];
    }
}

// The position and ring of each row are the node where the chart page puts
// that kept channel's map value: drawn with distinct values, the grid the
// page leaves (that of the third map) holds each row's map value at its node.
TEST(TidyTables, PositionAndRingAreTheChartsNodeOfTheChannel) {
    FileResult r = table_result("p.txt", 0, 1);
    MapValues IFL;
    for (std::size_t k = 0; k < 60; ++k) {
        r.map_values[2][k] = std::int16_t(100 + k);
        IFL(std::int32_t(k + 1), 3) = r.map_values[2][k];
    }
    dztest::RecordingChart chart;
    console::LineCollector out;
    MapGrid MAPV;
    detail::draw_chart_page(chart, out, IFL, std::string_view("p"), "x.bmp", MAPV);
    const auto rows = csv_rows(loadings_rows(r));
    ASSERT_EQ(rows.size(), 180u);
    std::vector<std::string> nodes;
    for (std::size_t k = 120; k < 180; ++k) {
        const std::vector<std::string>& row = rows[k];
        ASSERT_EQ(row[3].size(), 1u);
        const int position = row[3][0] - 'a' + 1, ring = std::atoi(row[4].c_str());
        ASSERT_TRUE(position >= 1 && position <= 10 && ring >= 1 && ring <= 6) << row[3] << row[4];
        EXPECT_EQ(std::to_string(MAPV(position, ring)), row[6]) << "kept channel " << k - 119;
        nodes.push_back(row[3] + row[4]);
    }
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(std::unique(nodes.begin(), nodes.end()), nodes.end()) << "one channel a node";
}

// A name is quoted where it holds a comma, a quote or a line end, and
// guarded where a spreadsheet would run it; the numbers never are.
TEST(TidyTables, NamesAreQuotedAndGuardedNumbersNever) {
    const struct {
        std::string file, cell;
    } cases[] = {
        {"a,b.txt", "a,b.txt"},
        {"say \"hi\".txt", "say \"hi\".txt"},
        {"line\nend.txt", "line\nend.txt"},
        {"=SUM(A1),x.txt", "'=SUM(A1),x.txt"},
        {"+1.txt", "'+1.txt"},
        {"-2.txt", "'-2.txt"},
        {"@cmd.txt", "'@cmd.txt"},
        {"\tp.txt", "'\tp.txt"},
    };
    for (const auto& c : cases) {
        FileResult r = table_result(c.file, 1, 2);
        r.loadings[0][0] = -0.5f;  // a number that starts with '-' stays a number
        r.scores[0][0] = -2.0f;
        const auto loadings = csv_rows(loadings_rows(r));
        const auto scores = csv_rows(scores_rows(r));
        ASSERT_EQ(loadings.size(), 180u) << c.file;
        ASSERT_EQ(scores.size(), 2u) << c.file;
        for (const auto& row : loadings) ASSERT_EQ(row[0], c.cell);
        for (const auto& row : scores) ASSERT_EQ(row[0], c.cell);
        EXPECT_EQ(loadings[0][5], "-0.5");
        EXPECT_EQ(scores[0][2], "-2");
    }
}

TEST(TidyTables, NoRowsForAFailedFileOrScoresNotThere) {
    FileResult failed = table_result("bad.txt", 0, 4);
    failed.ok = false;
    failed.error = "the values overflow";
    failed.outputs = {"badeig.bmp"};  // a failure that keeps its outputs has no rows either
    EXPECT_EQ(loadings_rows(failed), "");
    EXPECT_EQ(scores_rows(failed), "");

    FileResult none = table_result("p.txt", 0, 4);
    for (auto& s : none.scores) s.clear();
    EXPECT_EQ(scores_rows(none), "");
    EXPECT_EQ(csv_rows(loadings_rows(none)).size(), 180u);
    FileResult short_one = table_result("p.txt", 0, 4);
    short_one.scores[1].pop_back();  // not one value for each beat: not scores of this file
    EXPECT_EQ(scores_rows(short_one), "");
}

// --- the command line ---

// The fake analysis: each file's numbers from its index, writing no output;
// a file whose name holds "bad" fails, with its numbers there all the same.
FileOutcome table_process(const InputFile& in, FileWork&) {
    FileOutcome o;
    o.result = table_result(in.path, int(in.index), std::int32_t(in.index + 2));
    if (in.path.find("bad") != std::string::npos) {
        o.result.ok = false;
        o.result.error = "the file is bad";
    }
    return o;
}

// The tables of a batch, files in the order given, a failed file without
// rows; names that need quoting and the guard, as given on the line (the
// fake reads no file, and -o keeps every output in the test's folder).
TEST(TidyTablesCommandLine, TheTablesOfTheBatchInTheOrderGiven) {
    Folder f;
    const std::string F = f.root.string();
    const std::vector<std::string> files = {"=p,1\".txt", "bad.txt", "q.txt"};
    std::vector<std::string> args = {"dezadari", "-j", "3", "-o", F, "--loadings", F + "/l.csv", "--scores", F + "/s.csv"};
    args.insert(args.end(), files.begin(), files.end());
    Captured c;
    EXPECT_EQ(run_command_line(args, table_process, c.io(), 2), 1);
    EXPECT_EQ(c.err, "dezadari: bad.txt: the file is bad\n");
    std::vector<std::string> listing = f.listing();
    EXPECT_EQ(listing, (std::vector<std::string>{"l.csv", "s.csv"}));

    std::string want_loadings = loadings_header(), want_scores = scores_header();
    for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
        want_loadings += loadings_rows(table_result(files[i], int(i), std::int32_t(i + 2)));
        want_scores += scores_rows(table_result(files[i], int(i), std::int32_t(i + 2)));
    }
    EXPECT_EQ(slurp(f.root / "l.csv"), want_loadings);
    EXPECT_EQ(slurp(f.root / "s.csv"), want_scores);
    const auto scores = csv_rows(slurp(f.root / "s.csv"));
    ASSERT_EQ(scores.size(), 1u + 2u + 4u);
    EXPECT_EQ(scores[1][0], "'=p,1\".txt");
    EXPECT_EQ(scores[3][0], "q.txt");

    // Either table on standard output, alone there (no report lines); not two
    // things at once.
    for (const char* option : {"--loadings", "--scores"}) {
        Captured out;
        EXPECT_EQ(run_command_line({"dezadari", "-o", F, option, "-", "q.txt"}, table_process, out.io(), 2), 0);
        const FileResult q = table_result("q.txt", 0, 2);
        EXPECT_EQ(out.out, std::string(option) == "--loadings" ? loadings_header() + loadings_rows(q)
                                                               : scores_header() + scores_rows(q));
        EXPECT_EQ(out.err, "");
    }
    Captured two;
    EXPECT_EQ(run_command_line({"dezadari", "-o", F, "--summary", "-", "--scores", "-", "q.txt"}, table_process, two.io(), 2), 2);
    EXPECT_EQ(two.err, "dezadari: --summary and --scores cannot both go to standard output\n");
    EXPECT_EQ(f.listing(), listing);
}

// A table may replace no input, no output and no other file of the batch;
// the refusal comes before anything runs, and a missing folder or an empty
// name is a refusal too.
TEST(TidyTablesCommandLine, RefusedOntoAFileOfTheBatch) {
    Folder f;
    const std::string F = f.root.string();
    std::ofstream(f.root / "a.txt") << "data";
    fs::create_directory(f.root / "x");
    std::atomic<int> called{0};
    const auto count = [&](const InputFile& in, FileWork& work) {
        ++called;
        return table_process(in, work);
    };
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"--loadings", F + "/./a.txt", F + "/a.txt"},
         "dezadari: the loadings table " + F + "/./a.txt would overwrite the input " + F + "/a.txt\n", 2},
        {{"--scores", F + "/aeig.json", "--json", F + "/a.txt"},
         "dezadari: the scores table " + F + "/aeig.json would overwrite the output " + F + "/aeig.json of " + F +
             "/a.txt\n", 2},
        {{"--summary", F + "/t.csv", "--loadings", F + "/t.csv", F + "/a.txt"},
         "dezadari: the loadings table " + F + "/t.csv would overwrite the summary " + F + "/t.csv\n", 2},
        {{"--loadings", F + "/t.csv", "--scores", F + "/x/../t.csv", F + "/a.txt"},
         "dezadari: the scores table " + F + "/x/../t.csv would overwrite the loadings table " + F + "/t.csv\n", 2},
        {{"--html", F + "/t.csv", "--scores", F + "/t.csv", F + "/a.txt"},
         "dezadari: the scores table " + F + "/t.csv would overwrite the page " + F + "/t.csv\n", 2},
        {{"--scores", F + "/none/s.csv", F + "/a.txt"},
         "dezadari: " + F + "/none/s.csv: cannot be written: its folder " + F + "/none/: No such file or directory\n", 1},
        {{"--loadings", "", F + "/a.txt"}, "dezadari: --loadings needs a name, not an empty one\n", 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"dezadari"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Captured m;
        EXPECT_EQ(run_command_line(args, count, m.io(), 2), c.status) << c.err;
        EXPECT_EQ(m.err.substr(0, m.err.find("Usage:")), c.err);
    }
    EXPECT_EQ(called, 0);
    EXPECT_EQ(f.listing(), (std::vector<std::string>{"a.txt", "x"}));
}

// A stop writes the tables from the files that ended, as the summary is.
TEST(TidyTablesCommandLine, AfterAStopTheFilesThatEnded) {
    Folder f;
    const std::string F = f.root.string();
    std::vector<std::string> args = {"dezadari", "-o", F, "--loadings", F + "/l.csv", "--scores", F + "/s.csv"};
    for (int i = 0; i < 20; ++i) {
        // Built by appending: GCC 12 warns falsely about "p" + std::to_string(i) here.
        std::string name = "p";
        name += std::to_string(i);
        args.push_back(name + ".txt");
    }
    std::atomic<int> stop{0};
    const auto process = [&](const InputFile& in, FileWork& work) {
        if (in.index == 2) stop = 2;
        return table_process(in, work);
    };
    Captured c;
    BatchIO io = c.io();
    io.stop = [&] { return stop.load(); };
    EXPECT_EQ(run_command_line(args, process, io, 1), 130);
    const auto loadings = csv_rows(slurp(f.root / "l.csv"));
    const auto scores = csv_rows(slurp(f.root / "s.csv"));
    ASSERT_EQ(loadings.size(), 1u + 3u * 180u) << "files p0, p1, p2";
    EXPECT_EQ(loadings.back()[0], "p2.txt");
    ASSERT_EQ(scores.size(), 1u + 2u + 3u + 4u);
    EXPECT_EQ(scores.back()[0], "p2.txt");
    EXPECT_EQ(scores.back()[1], "4");
}

// The tables as a reader outside this program takes them: Python's csv
// reader, or pandas where it is installed, each float read as a single-
// precision value; its dump of every cell must equal the result's.
TEST(TidyTablesCommandLine, PythonReadsEveryCellBack) {
    // Debian's Python, where python3-pandas installs pandas, before any other on the path.
    const std::string python3 = dztest::shell("test -x /usr/bin/python3 && echo /usr/bin/python3 || command -v python3");
    if (python3.empty()) GTEST_SKIP() << "no python3";
    Folder f;
    const std::string F = f.root.string();
    const std::vector<std::string> files = {"=p,1\".txt", "bad.txt", "q r.txt"};
    std::vector<std::string> args = {"dezadari", "-o", F, "--loadings", F + "/l.csv", "--scores", F + "/s.csv"};
    args.insert(args.end(), files.begin(), files.end());
    Captured c;
    EXPECT_EQ(run_command_line(args, table_process, c.io(), 2), 1);

    // The expected dump: one line per row, cells split by '|', floats as their bits in hex.
    const auto hex = [](float x) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", unsigned(bits(x)));
        return std::string(buf);
    };
    std::string want_l, want_s;
    for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
        const FileResult r = table_result(files[i], int(i), std::int32_t(i + 2));
        const std::string name = i == 0 ? "'" + files[i] : files[i];
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 60; ++k)
                want_l += name + "|" + std::to_string(j + 1) + "|" + std::to_string(r.kept_channels[k]) + "|" +
                          char('a' + k / 6) + "|" + std::to_string(k % 6 + 1) + "|" + hex(r.loadings[j][k]) + "|" +
                          std::to_string(r.map_values[j][k]) + "\n";
        for (std::size_t b = 0; b < r.scores[0].size(); ++b)
            want_s += name + "|" + std::to_string(b + 1) + "|" + hex(r.scores[0][b]) + "|" + hex(r.scores[1][b]) + "|" +
                      hex(r.scores[2][b]) + "\n";
    }
    const std::string script = F + "/dump.py";
    std::ofstream(script) << R"(import csv, struct, sys
def f32(text):
    return '%08x' % struct.unpack('<I', struct.pack('<f', float(text)))[0]
path, floats = sys.argv[1], [int(c) for c in sys.argv[2].split(',')]
try:
    import pandas
    sys.stderr.write('read by pandas\n')
    # The numbers as pandas reads them (round_trip: each to the nearest double), the names as text.
    frame = pandas.read_csv(path, dtype={'file': str, 'position': str}, keep_default_na=False,
                            float_precision='round_trip')
    header, rows = list(frame.columns), frame.values.tolist()
    # Every column but the names is one of numbers, as pandas types it.
    assert all(frame[c].dtype.kind in 'iuf' for c in header if c not in ('file', 'position')), frame.dtypes
except ImportError:
    sys.stderr.write('read by the csv module (no pandas)\n')
    with open(path, newline='') as f:
        header, *rows = list(csv.reader(f))
print(','.join(header))
for row in rows:
    print('|'.join(f32(c) if i in floats else str(c) for i, c in enumerate(row)))
)";
    const std::string python = python3.substr(0, python3.size() - 1) + " " + script + " ";
    int status = -1;
    EXPECT_EQ(dztest::shell(python + F + "/l.csv 5", &status),
              "file,component,channel,position,ring,loading,map_value\n" + want_l);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dztest::shell(python + F + "/s.csv 2,3,4", &status), "file,beat,score1,score2,score3\n" + want_s);
    EXPECT_EQ(status, 0);
}

}  // namespace
