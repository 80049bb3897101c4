// test_signs_scores.cpp - the components' signs and the beats' scores: the
// rules that choose a sign (largest loading, a reference), the turning of a
// component in every table that shows it and in its chart, and the scores
// against the literal loop of their definition, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "chartpage.h"
#include "offscreen_chart.h"
#include "pattern_file.h"
#include "run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A run of one file with its console lines and chart.
struct Done {
    std::unique_ptr<Run> run = std::make_unique<Run>();
    RunOutcome outcome;
    std::string lines;
    kit::detail::Canvas pixels;
};

Done run_with(const std::string& path, SignRule rule, const Loadings* reference = nullptr) {
    Done d;
    kit::OffscreenChart chart;
    console::LineCollector out;
    RunRequest request;
    request.name = path;
    request.path = path;
    request.title = "pattern";
    request.image = "chart.bmp";
    request.signs = rule;
    request.sign_reference = reference;
    d.outcome = run_file(*d.run, request, out, chart);
    d.lines = std::move(out.text);
    d.pixels = chart.canvas();
    return d;
}

class PatternFile : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder.root / "pattern.txt") << dztest::pattern_file();
        std::ofstream(folder.root / "flipped.txt") << dztest::pattern_file(true);
        path = (folder.root / "pattern.txt").string();
        flipped = (folder.root / "flipped.txt").string();
    }
    dztest::TempFolder folder{"dz-signs"};
    std::string path, flipped;  // flipped: group 1's pattern negated, the same covariance to the bit
};

// Component j of got is component j of want times sign, to the bit: the
// eigenvector, the loadings, the map values and the scores; the rest equal.
// Beats beyond the file's have the score +0, turned or not.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }
float times(int sign, float x) { return sign < 0 ? -x : x; }

void expect_turned(const Run& got, const Run& want, const Signs& signs) {
    for (int j = 1; j <= 3; ++j) {
        const int s = signs[std::size_t(j - 1)];
        SCOPED_TRACE("component " + std::to_string(j));
        for (int i = 1; i <= KEPT; ++i) {
            EXPECT_EQ(bits(got.COV(i, j)), bits(times(s, want.COV(i, j))));
            EXPECT_EQ(bits(got.FL(i, j)), bits(times(s, want.FL(i, j))));
            EXPECT_EQ(got.IFL(i, j), s * want.IFL(i, j));
        }
        // A score is summed from the turned eigenvector: the sum of -a and
        // +0 is -a, so every step is the negated one, except a sum of 0,
        // which is +0 either way.
        for (int b = 1; b <= MAXBEATS; ++b) {
            if (want.SC(b, j) == 0.0f)
                EXPECT_EQ(bits(got.SC(b, j)), 0u) << "beat " << b;
            else
                EXPECT_EQ(bits(got.SC(b, j)), bits(times(s, want.SC(b, j)))) << "beat " << b;
        }
    }
    EXPECT_EQ(std::memcmp(&got.EIG, &want.EIG, sizeof got.EIG), 0);
    for (int i = 1; i <= KEPT; ++i)
        for (int j = 4; j <= KEPT; ++j) EXPECT_EQ(got.COV(i, j), want.COV(i, j));
}

}  // namespace

// The rules on loadings made by hand: the largest magnitude with its ties
// (the lowest kept channel wins), all zeros, a reference's sum that is
// negative, positive or exactly 0.
TEST(SignRules, LargestMagnitudeAndReferenceSum) {
    struct Case {
        const char* what;
        float fl[4];   // kept channels 1..4 of the component; the rest 0
        float ref[4];  // the reference's
        int largest, reference;
    };
    const Case cases[] = {
        {"largest negative", {0.2f, -0.9f, 0.5f, 0.8f}, {0.2f, -0.9f, 0.5f, 0.8f}, -1, 1},
        {"largest positive", {-0.2f, 0.9f, -0.5f, -0.8f}, {0.2f, -0.9f, 0.5f, 0.8f}, 1, -1},
        {"tie, lower channel negative", {0.1f, -0.7f, 0.7f, 0.0f}, {0, 0, 0, 0}, -1, 1},
        {"tie, lower channel positive", {0.1f, 0.7f, -0.7f, 0.0f}, {0, 0, 0, 0}, 1, 1},
        {"all zero", {0, 0, 0, 0}, {1, -1, 1, 1}, 1, 1},
        {"reference sum exactly 0", {0.5f, 0.5f, 0, 0}, {1, -1, 0, 0}, 1, 1},
        {"reference sum just below 0", {0.5f, 0.5f, 0, 0}, {1, -1.0000001f, 0, 0}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case in component 2, the others copies of what turns nothing.
        Loadings FL, REF;
        for (int i = 1; i <= 4; ++i) {
            FL(i, 2) = c.fl[i - 1];
            REF(i, 2) = c.ref[i - 1];
            FL(i, 1) = FL(i, 3) = REF(i, 1) = REF(i, 3) = 0.25f;
        }
        EXPECT_EQ(component_signs(SignRule::LARGEST, FL, nullptr), (Signs{1, c.largest, 1}));
        EXPECT_EQ(component_signs(SignRule::REFERENCE, FL, &REF), (Signs{1, c.reference, 1}));
        EXPECT_EQ(component_signs(SignRule::SOLVER, FL, &REF), (Signs{1, 1, 1}));
    }
}

// A loading of -0.0 turns to +0.0 and back; a map value turns with its loading.
TEST(SignRules, TurningNegatesExactly) {
    Matrix60 COV;
    Loadings FL;
    MapValues IFL;
    for (int i = 1; i <= KEPT; ++i) {
        for (int j = 1; j <= KEPT; ++j) COV(i, j) = float(i) / float(j + 7);
        for (int j = 1; j <= 3; ++j) {
            FL(i, j) = i == 1 ? -0.0f : float(i * j) / 173.0f - 0.5f;
            IFL(i, j) = detail::map_value(FL(i, j));
        }
    }
    const Matrix60 cov0 = COV;
    const Loadings fl0 = FL;
    turn_components({-1, 1, -1}, COV, FL, IFL);
    for (int i = 1; i <= KEPT; ++i) {
        for (int j = 1; j <= KEPT; ++j) {
            const float want = (j == 1 || j == 3) ? -cov0(i, j) : cov0(i, j);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(COV(i, j)), std::bit_cast<std::uint32_t>(want));
        }
        for (int j = 1; j <= 3; ++j) {
            const float want = j == 2 ? fl0(i, j) : -fl0(i, j);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(FL(i, j)), std::bit_cast<std::uint32_t>(want));
            EXPECT_EQ(IFL(i, j), j == 2 ? detail::map_value(fl0(i, j)) : -detail::map_value(fl0(i, j)));
        }
    }
}

// With the largest loading positive, each component of the hand-made file
// is its group, kept channel 29 positive on component 1 (and the rest of
// group 1 with it only when flipped), groups 2 and 3 positive, whatever
// sign the solver gave them; each score follows its group's pattern with
// the sign the file was built with. The two files differ in one channel
// only, so one of them at least has component 1 turned from the solver's.
TEST_F(PatternFile, LargestLoadingPositiveGivesTheKnownComponents) {
    int turned = 0;
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "kept channel 29 flipped" : "as built");
        const Done solver = run_with(flip ? flipped : path, SignRule::SOLVER);
        const Done aligned = run_with(flip ? flipped : path, SignRule::LARGEST);
        ASSERT_TRUE(solver.outcome.completed && aligned.outcome.completed) << aligned.outcome.message;
        EXPECT_EQ(solver.outcome.note, "");
        EXPECT_EQ(solver.run->SIGNS, (Signs{1, 1, 1}));
        const ::Run& r = *aligned.run;
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= KEPT; ++i) {
                SCOPED_TRACE("kept channel " + std::to_string(i) + ", component " + std::to_string(j));
                if (dztest::pattern_group(i) != j) {
                    EXPECT_LT(std::fabs(r.FL(i, j)), 1e-3f);
                } else if (i == dztest::PATTERN_PURE) {
                    EXPECT_GT(r.FL(i, j), 0.999f);
                } else {
                    EXPECT_GT(r.FL(i, j) * (j == 1 && !flip ? -1.0f : 1.0f), 0.9f);
                }
            }
            // Component 1 follows kept channel 29 (which falls as p1 rises unless
            // flipped), group 2 rises with its pattern, group 3 falls.
            const int built = j == 2 || (j == 1 && flip) ? 1 : -1;
            for (int b = 1; b <= dztest::PATTERN_BEATS; ++b)
                EXPECT_GT(r.SC(b, j) * float(built * dztest::pattern(j, b)), 0.0f) << "beat " << b << ", component " << j;
            // The sign is relative to the solver's component.
            const int first = j == 1 ? dztest::PATTERN_PURE : j == 2 ? 30 : 51;
            EXPECT_EQ(r.SIGNS[std::size_t(j - 1)], solver.run->FL(first, j) > 0 ? 1 : -1);
        }
        turned += r.SIGNS[0] < 0;
        expect_turned(r, *solver.run, r.SIGNS);
    }
    EXPECT_GE(turned, 1);
}

// A reference turns a component whose loadings run against its own, and
// only that one; the same reference again turns nothing more.
TEST_F(PatternFile, AReferenceTurnsTheComponentsThatRunAgainstIt) {
    const Done solver = run_with(path, SignRule::SOLVER);
    ASSERT_TRUE(solver.outcome.completed);
    // A reference that knows the file: group 1 negative, groups 2 and 3 positive
    // (kept channel 29 runs against its group).
    Loadings known;
    for (int i = 1; i <= KEPT; ++i) {
        const int g = dztest::pattern_group(i);
        known(i, g) = g == 1 ? -1.0f : 1.0f;
    }
    const Done toward = run_with(path, SignRule::REFERENCE, &known);
    ASSERT_TRUE(toward.outcome.completed);
    for (int i = 1; i <= KEPT; ++i) {
        const int g = dztest::pattern_group(i);
        EXPECT_EQ(toward.run->FL(i, g) > 0, g != 1 || i == dztest::PATTERN_PURE) << "kept channel " << i;
    }
    expect_turned(*toward.run, *solver.run, toward.run->SIGNS);
    // The solver's own loadings as the reference turn nothing.
    const Done same = run_with(path, SignRule::REFERENCE, &solver.run->FL);
    EXPECT_EQ(same.run->SIGNS, (Signs{1, 1, 1}));
    expect_turned(*same.run, *solver.run, {1, 1, 1});
}

// A turned component's chart and console lines are those the chart page
// draws from the negated map values: the turning happens before the chart.
TEST_F(PatternFile, TheChartOfATurnedComponentIsThatOfItsNegatedMapValues) {
    const Done solver = run_with(path, SignRule::SOLVER);
    Loadings opposite;  // against every component of the solver
    for (int i = 1; i <= KEPT; ++i)
        for (int j = 1; j <= 3; ++j) opposite(i, j) = -solver.run->FL(i, j);
    const Done turned = run_with(path, SignRule::REFERENCE, &opposite);
    ASSERT_EQ(turned.run->SIGNS, (Signs{-1, -1, -1}));

    MapValues negated = solver.run->IFL;
    for (int i = 1; i <= KEPT; ++i)
        for (int j = 1; j <= 3; ++j) negated(i, j) = std::int16_t(-negated(i, j));
    kit::OffscreenChart chart;
    console::LineCollector out;
    ASSERT_EQ(chart_page(chart, out, negated, ChartTitle("pattern"), "chart.bmp"), 0);
    EXPECT_TRUE(turned.pixels.px == chart.canvas().px);
    ASSERT_GE(turned.lines.size(), out.text.size());
    EXPECT_EQ(turned.lines.substr(turned.lines.size() - out.text.size()), out.text);
    EXPECT_NE(turned.lines, solver.lines);  // the map summaries show the turned values
    EXPECT_FALSE(turned.pixels.px == solver.pixels.px);
}

// The scores are the literal loop of their definition, bit for bit, on the
// sample (500 beats) and the hand-made file, with and without turning;
// beats beyond the file's are 0.
TEST_F(PatternFile, ScoresAreTheRunningSingleSumOverTheKeptChannels) {
    const std::string sample = std::string(DZ_SOURCE_DIR) + "/samples/sample500.txt";
    for (const std::string& file : {sample, path}) {
        for (SignRule rule : {SignRule::SOLVER, SignRule::LARGEST}) {
            SCOPED_TRACE(file);
            const Done d = run_with(file, rule);
            ASSERT_TRUE(d.outcome.completed) << d.outcome.message;
            const ::Run& r = *d.run;
            for (int j = 1; j <= 3; ++j) {
                for (int b = 1; b <= MAXBEATS; ++b) {
                    float s = 0.0f;
                    for (int i = 1; b <= r.NA && i <= KEPT; ++i) {
                        const double product = double(r.COV(i, j)) * double(r.XAT(i, b));
                        s = static_cast<float>(product + double(s));
                    }
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(r.SC(b, j)), std::bit_cast<std::uint32_t>(s))
                        << "beat " << b << ", component " << j;
                }
            }
        }
    }
}

// A Run used again starts its signs and scores afresh: a turned run and a
// longer file before leave nothing behind.
TEST_F(PatternFile, ARunUsedAgainLeavesNoSignsOrScoresBehind) {
    const Done fresh = run_with(path, SignRule::SOLVER);
    auto run = std::make_unique<::Run>();
    kit::OffscreenChart chart;
    console::LineCollector out;
    RunRequest request;
    const std::string sample = std::string(DZ_SOURCE_DIR) + "/samples/sample500.txt";
    request.path = request.name = sample;
    request.image = "chart.bmp";
    request.signs = SignRule::LARGEST;
    ASSERT_TRUE(run_file(*run, request, out, chart).completed);
    request.path = request.name = path;
    request.signs = SignRule::SOLVER;
    ASSERT_TRUE(run_file(*run, request, out, chart).completed);
    EXPECT_EQ(run->SIGNS, (Signs{1, 1, 1}));
    EXPECT_EQ(std::memcmp(&run->SC, &fresh.run->SC, sizeof run->SC), 0);
}
