// test_result_schema.cpp - the JSON of a file's results against its schema
// (docs/dezadari-result.schema.json): what the writer writes passes, with
// the keys of the program's version, the signs and the scores as the result
// holds them; what it never writes is refused by the schema, naming the key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cli.h"
#include "json_schema.h"
#include "results.h"
#include "temp_folder.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A result as a run leaves it: nb beats, the kept channels' real numbers,
// tables of ordinary values, nb scores a component.
FileResult result_of(int nb) {
    FileResult r;
    for (std::size_t m = 0; m < 3; ++m) r.scores[m].assign(std::size_t(nb), 0.25f * float(m));
    r.file = "study/p01.txt";
    r.ok = true;
    r.beats = nb;
    for (int k = 0; k < 60; ++k) {
        const auto i = std::size_t(k);
        r.kept_channels[i] = k + 1 + (k >= 24) + (k >= 30) + (k >= 36) + (k >= 42);
        r.channel_means[i] = 100.5f + float(k);
        r.channel_variances[i] = 2.25f * float(k);
        r.eigenvalues[i] = 60.0f - float(k);
        for (std::size_t m = 0; m < 3; ++m) {
            r.loadings[m][i] = float(k - 30) / 31.0f;
            r.map_values[m][i] = std::int16_t(std::int32_t(double(r.loadings[m][i]) * 100.0));
        }
    }
    return r;
}

std::string write_file(const dztest::TempFolder& t, const std::string& name, const std::string& text) {
    const std::string path = (t.root / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(ResultSchema, WhatTheWriterWritesPasses) {
    dztest::TempFolder t{"dz-result-schema"};
    FileResult turned = result_of(4);
    turned.signs = {-1, 1, -1};
    turned.scores = {std::vector<float>{0.1f, -0.0f, 16777216.0f, std::numeric_limits<float>::denorm_min()},
                     std::vector<float>{kNaN, kInf, -kInf, 3.0f},
                     std::vector<float>{1e-7f, -1e-7f, std::numeric_limits<float>::max(), 0.0f}};
    FileResult odd = result_of(500);
    odd.channel_variances[3] = kNaN;  // an overflowed solution keeps its JSON, nulls where not finite
    odd.eigenvalues[0] = kInf;
    odd.solver_code = 7;
    const struct {
        const char* what;
        FileResult r;
    } cases[] = {{"twenty beats", result_of(20)}, {"turned, with scores", turned}, {"not finite", odd},
                 {"one beat", result_of(1)}};
    std::string version = version_text();
    version.pop_back();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = result_json(c.r);
        EXPECT_TRUE(dztest::validate_result_json(write_file(t, "r.json", text)));
        const nlohmann::json j = nlohmann::json::parse(text);
        EXPECT_EQ(j["version"], version);
        EXPECT_EQ(j["signs"], nlohmann::json(c.r.signs));
        ASSERT_EQ(j["scores"].size(), 3u);
        for (std::size_t m = 0; m < 3; ++m) {
            ASSERT_EQ(j["scores"][m].size(), c.r.scores[m].size());
            for (std::size_t b = 0; b < c.r.scores[m].size(); ++b) {
                const float want = c.r.scores[m][b];
                if (want != want || want == kInf || want == -kInf) {
                    EXPECT_TRUE(j["scores"][m][b].is_null());
                } else {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(float(j["scores"][m][b].get<double>())),
                              std::bit_cast<std::uint32_t>(want))
                        << "scores[" << m << "][" << b << "]";
                }
            }
        }
    }
    // The empty scores of a result that has none (a run that never got them) are empty arrays.
    FileResult none = result_of(20);
    for (std::vector<float>& s : none.scores) s.clear();
    EXPECT_NE(result_json(none).find("\"scores\": [\n    [],\n    [],\n    []\n  ]\n}"), std::string::npos);
}

// Each fault the schema is there to catch, made in a good JSON: the check
// refuses it and names where it is.
TEST(ResultSchema, WhatTheWriterNeverWritesIsRefused) {
    dztest::TempFolder t{"dz-result-schema"};
    FileResult good = result_of(3);
    good.scores = {std::vector<float>{1.0f, 2.0f, -3.0f}, {0.5f, 0.25f, -0.75f}, {0.0f, 0.0f, 0.0f}};
    const nlohmann::json base = nlohmann::json::parse(result_json(good));
    ASSERT_TRUE(dztest::validate_result_json(write_file(t, "good.json", base.dump())));
    const struct {
        const char* what;
        const char* named;  // a word of the validator's message
        std::function<void(nlohmann::json&)> fault;
    } cases[] = {
        {"a key missing", "version", [](nlohmann::json& j) { j.erase("version"); }},
        {"a key of its own", "extra", [](nlohmann::json& j) { j["extra"] = 1; }},
        {"59 channel means", "channel_means", [](nlohmann::json& j) { j["channel_means"].erase(0); }},
        {"a dropped channel kept", "kept_channels", [](nlohmann::json& j) { j["kept_channels"][24] = 25; }},
        {"four components of loadings", "loadings", [](nlohmann::json& j) { j["loadings"].push_back(j["loadings"][0]); }},
        {"a map value with a fraction", "map_values", [](nlohmann::json& j) { j["map_values"][1][5] = 12.5; }},
        {"a sign of 0", "signs", [](nlohmann::json& j) { j["signs"][2] = 0; }},
        {"beats as a text", "beats", [](nlohmann::json& j) { j["beats"] = "3"; }},
        {"no beats", "beats", [](nlohmann::json& j) { j["beats"] = 0; }},
        {"a beat's score missing", "scores/1", [](nlohmann::json& j) { j["scores"][1].erase(2); }},
        {"no scores at all", "scores/0", [](nlohmann::json& j) { j["scores"][0] = nlohmann::json::array(); }},
        {"a score as a text", "scores", [](nlohmann::json& j) { j["scores"][0][0] = "1.0"; }},
        {"a version of another program", "version", [](nlohmann::json& j) { j["version"] = "other 1.0"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json j = base;
        c.fault(j);
        const testing::AssertionResult checked = dztest::validate_result_json(write_file(t, "bad.json", j.dump()));
        EXPECT_FALSE(checked);
        EXPECT_NE(std::string(checked.message()).find(c.named), std::string::npos) << checked.message();
    }
}

}  // namespace
