// test_e2e_tables.cpp - the built program's loadings and scores tables on
// real files, read back with a CSV reader against the JSON of the same run:
// every row and cell, in the order given, a failed file without rows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"
#include "read_back.h"

namespace {

namespace fs = std::filesystem;

// A reader whose floating-point type is float, each number read straight to
// the nearest float.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

const fs::path SAMPLE = fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt";
const fs::path ABC = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

std::uint32_t bits_of_cell(const std::string& cell) { return std::bit_cast<std::uint32_t>(std::strtof(cell.c_str(), nullptr)); }
std::uint32_t bits_of(const FloatJson& v) { return std::bit_cast<std::uint32_t>(v.get<float>()); }

TEST(TablesProgram, EveryRowReadsBackToTheJsonOfTheSameRun) {
    dztest::Drive d("dz-e2e-tables");
    fs::copy_file(SAMPLE, d.map() / "p,01.txt");
    fs::copy_file(ABC, d.map() / "abc.txt");
    std::ofstream(d.map() / "short.txt") << dztest::slurp(ABC).substr(0, 300);  // cut short: fails
    const std::vector<std::string> files = {"p,01.txt", "short.txt", "abc.txt"};
    std::vector<std::string> args = {DZ_PROGRAM, "--format", "svg", "--json", "--loadings", "l.csv", "--scores", "s.csv"};
    args.insert(args.end(), files.begin(), files.end());
    dztest::RunOptions o;
    o.cwd = d.map();
    const dztest::RunResult r = dztest::run(args, "", d.root, o);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("short.txt"), std::string::npos) << r.err;

    const auto loadings = csv_rows(dztest::slurp(d.map() / "l.csv"));
    const auto scores = csv_rows(dztest::slurp(d.map() / "s.csv"));
    ASSERT_FALSE(loadings.empty());
    ASSERT_FALSE(scores.empty());
    EXPECT_EQ(loadings[0], (std::vector<std::string>{"file", "component", "channel", "position", "ring", "loading", "map_value"}));
    EXPECT_EQ(scores[0], (std::vector<std::string>{"file", "beat", "score1", "score2", "score3"}));

    std::size_t l = 1, s = 1;  // the next row of each table
    for (const std::string& file : {files[0], files[2]}) {
        SCOPED_TRACE(file);
        const std::string stem = file.substr(0, file.size() - 4);
        const FloatJson j = FloatJson::parse(dztest::slurp(d.map() / (stem + "eig.json")));
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t k = 0; k < 60; ++k, ++l) {
                ASSERT_LT(l, loadings.size());
                const std::vector<std::string>& row = loadings[l];
                ASSERT_EQ(row.size(), 7u);
                EXPECT_EQ(row[0], file);
                EXPECT_EQ(row[1], std::to_string(c + 1));
                EXPECT_EQ(row[2], std::to_string(j["kept_channels"][k].get<int>()));
                EXPECT_EQ(row[3], std::string(1, char('a' + k / 6)));
                EXPECT_EQ(row[4], std::to_string(k % 6 + 1));
                EXPECT_EQ(bits_of_cell(row[5]), bits_of(j["loadings"][c][k])) << row[5];
                EXPECT_EQ(row[6], std::to_string(j["map_values"][c][k].get<int>()));
            }
        }
        // The scores, where the run gives them; a file without them has no rows.
        if (!j.contains("scores")) continue;
        const int beats = j["beats"].get<int>();
        for (int b = 0; b < beats; ++b, ++s) {
            ASSERT_LT(s, scores.size());
            const std::vector<std::string>& row = scores[s];
            ASSERT_EQ(row.size(), 5u);
            EXPECT_EQ(row[0], file);
            EXPECT_EQ(row[1], std::to_string(b + 1));
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_EQ(bits_of_cell(row[2 + c]), bits_of(j["scores"][c][std::size_t(b)])) << row[2 + c];
        }
    }
    EXPECT_EQ(l, loadings.size()) << "the failed file has no rows";
    EXPECT_EQ(s, scores.size()) << "the failed file has no rows";
}

}  // namespace
