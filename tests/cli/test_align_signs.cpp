// test_align_signs.cpp - --align-signs on the command line: the option, the
// reference read once before the batch (a JSON of this program or an AT
// data file), the signs and scores each file's result carries, and the
// references that are refused as usage errors before anything runs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "captured_io.h"
#include "filework.h"
#include "files_read.h"
#include "pattern_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using dztest::slurp;

// A JSON object holding loadings: component j gets value v at the kept
// channels given, 0 elsewhere; around them other keys, one of them a text
// that holds the word "loadings", and values of every kind.
std::string reference_json(const std::map<int, std::map<int, std::string>>& components) {
    std::string s = "{\"file\": \"not \\\"loadings\\\" here\", \"beats\": 16, \"ok\": true, \"x\": [null, {\"a\": []}],\n"
                    " \"loadings\": [";
    for (int j = 1; j <= 3; ++j) {
        s += j > 1 ? ",\n  [" : "\n  [";
        for (int i = 1; i <= 60; ++i) {
            const auto v = components.find(j);
            std::string text = "0";
            if (v != components.end()) {
                const auto e = v->second.find(i);
                if (e != v->second.end()) text = e->second;
            }
            s += (i > 1 ? ", " : "") + text;
        }
        s += "]";
    }
    return s + "],\n \"eigenvalues\": [1e3, 2.5E-1, -0]}\n";
}

// A batch whose results are kept, file by file, as process_file gives them.
struct Kept {
    std::mutex m;
    std::map<std::string, FileResult> results;
    std::atomic<int> calls{0};
    ProcessFile process() {
        return [this](const InputFile& in, FileWork& work) {
            ++calls;
            FileOutcome o = process_file(in, work);
            std::lock_guard<std::mutex> lock(m);
            results[in.path] = o.result;
            return o;
        };
    }
};

class AlignSigns : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(f.root / "p.txt") << dztest::pattern_file();
        std::ofstream(f.root / "flipped.txt") << dztest::pattern_file(true);
    }
    std::string at(const std::string& name) const { return (f.root / name).string(); }
    // The batch of args (after the program's name): its status, results, streams.
    int run(std::vector<std::string> args, Kept& kept, Captured& c) {
        args.insert(args.begin(), "dezadari");
        return run_command_line(args, kept.process(), c.io(), 2);
    }
    dztest::TempFolder f{"dz-align"};
};

}  // namespace

TEST(AlignSignsOption, AloneOrWithAReference) {
    struct Case {
        std::vector<std::string> args;
        SignRule rule;
        std::string reference;
    };
    const Case cases[] = {
        {{"dezadari", "a.txt"}, SignRule::SOLVER, ""},
        {{"dezadari", "--align-signs", "a.txt"}, SignRule::LARGEST, ""},
        {{"dezadari", "a.txt", "--align-signs"}, SignRule::LARGEST, ""},
        {{"dezadari", "--align-signs=ref.json", "a.txt"}, SignRule::REFERENCE, "ref.json"},
        {{"dezadari", "--align-signs=r.txt", "--align-signs", "a.txt"}, SignRule::LARGEST, ""},
        {{"dezadari", "--align-signs", "--align-signs=r.txt", "a.txt"}, SignRule::REFERENCE, "r.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CommandLine cl = parse_command_line(c.args, 1);
        ASSERT_TRUE(cl.run) << cl.err;
        EXPECT_EQ(cl.options.signs, c.rule);
        EXPECT_EQ(cl.options.sign_reference, c.reference);
        EXPECT_EQ(cl.options.files, (std::vector<std::string>{"a.txt"}));  // the next argument stays a FILE
    }
    EXPECT_NE(parse_command_line({"dezadari", "--help"}, 1).out.find("--align-signs=REF"), std::string::npos);
    // After "--" it is a FILE; with "=" and no name a usage error.
    const CommandLine file = parse_command_line({"dezadari", "--", "--align-signs"}, 1);
    EXPECT_EQ(file.options.signs, SignRule::SOLVER);
    EXPECT_EQ(file.options.files, (std::vector<std::string>{"--align-signs"}));
    const CommandLine empty = parse_command_line({"dezadari", "--align-signs=", "a.txt"}, 1);
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err.rfind("dezadari: --align-signs= needs the name of a reference file\n", 0), 0u) << empty.err;
}

// The result of a file carries the signs and one score per beat and
// component, those of the run; the solver's signs without the option.
TEST_F(AlignSigns, TheResultCarriesTheSignsAndTheScores) {
    for (const SignRule rule : {SignRule::SOLVER, SignRule::LARGEST}) {
        BatchOptions o;
        o.files = {at("p.txt")};
        InputFile in = plan_inputs(o).front();
        in.signs = rule;
        FileWork work;
        const FileOutcome done = process_file(in, work);
        ASSERT_TRUE(done.result.ok) << done.result.error;
        const ::Run& r = work.run();
        EXPECT_EQ(done.result.signs, r.SIGNS);
        for (int j = 1; j <= 3; ++j) {
            const std::vector<float>& scores = done.result.scores[std::size_t(j - 1)];
            ASSERT_EQ(scores.size(), std::size_t(dztest::PATTERN_BEATS));
            for (int b = 1; b <= dztest::PATTERN_BEATS; ++b) EXPECT_EQ(scores[std::size_t(b - 1)], r.SC(b, j));
        }
        if (rule == SignRule::SOLVER) {
            EXPECT_EQ(done.result.signs, (Signs{1, 1, 1}));
        } else {
            EXPECT_GT(done.result.loadings[0][dztest::PATTERN_PURE - 1], 0.999f);
        }
    }
}

// A reference in JSON turns each component toward it: here kept channel 29
// positive on component 1, channel 30 negative on component 2, channel 51
// positive on component 3, for the file as built and flipped alike; it is
// read once, before any file runs.
TEST_F(AlignSigns, AJsonReferenceTurnsEveryFileTowardIt) {
    std::ofstream(f.root / "ref.json") << reference_json({{1, {{29, "0.5"}}}, {2, {{30, "-1e0"}}}, {3, {{51, "2"}}}});
    Kept kept;
    Captured c;
    ASSERT_EQ(run({"--align-signs=" + at("ref.json"), "-o", at("out"), at("p.txt"), at("flipped.txt")}, kept, c), 0)
        << c.err;
    for (const std::string name : {"p.txt", "flipped.txt"}) {
        SCOPED_TRACE(name);
        const FileResult& r = kept.results.at(at(name));
        EXPECT_GT(r.loadings[0][28], 0.999f);
        EXPECT_LT(r.loadings[1][29], -0.999f);
        EXPECT_GT(r.loadings[2][50], 0.999f);
    }
}

// The JSON this program writes serves as a reference, and an AT data file
// serves as the JSON of its own run without the option does: the same signs
// on another file. The reference's own file against itself turns nothing
// (and, an input too, is no output's victim).
TEST_F(AlignSigns, TheProgramsJsonAndAnAtFileAreTheSameReference) {
    const std::string sample = std::string(DZ_SOURCE_DIR) + "/samples/sample500.txt";
    Kept solver;
    Captured c0;
    ASSERT_EQ(run({"--json", "-o", at("ref"), at("p.txt")}, solver, c0), 0) << c0.err;
    ASSERT_TRUE(fs::exists(f.root / "ref" / "peig.json"));

    std::vector<Signs> signs;
    for (const std::string& ref : {at("ref/peig.json"), at("p.txt")}) {
        SCOPED_TRACE(ref);
        Kept kept;
        Captured c;
        ASSERT_EQ(run({"--align-signs=" + ref, "-o", at("out"), sample, at("p.txt")}, kept, c), 0) << c.err;
        signs.push_back(kept.results.at(sample).signs);
        const FileResult& self = kept.results.at(at("p.txt"));
        EXPECT_EQ(self.signs, (Signs{1, 1, 1}));
        EXPECT_EQ(self.loadings, solver.results.at(at("p.txt")).loadings);
    }
    EXPECT_EQ(signs[0], signs[1]);
}

// A reference that cannot be read or holds no usable loadings ends the
// command line before any file runs: status 2, a message naming it, no
// output written.
TEST_F(AlignSigns, AnUnusableReferenceIsAUsageError) {
    std::string short_one = reference_json({});
    short_one.replace(short_one.find("[0, "), 4, "[");  // component 1 with 59 numbers
    std::string long_one = reference_json({});
    long_one.replace(long_one.find("[0, "), 4, "[0, 0, ");  // component 1 with 61 numbers
    const struct {
        const char* name;
        std::string text;  // empty with no_file: the file is not there
        bool no_file;
        const char* says;
    } cases[] = {
        {"missing.json", "", true, "cannot be opened"},
        {"none.json", "{\"file\": \"a.txt\", \"eigenvalues\": [1]}", false, "a JSON without \"loadings\""},
        {"short.json", short_one, false, "fewer than 60 numbers"},
        {"long.json", long_one, false, "more than 60 numbers"},
        {"null.json", reference_json({{2, {{7, "null"}}}}), false, "not a finite number"},
        {"broken.json", "{\"loadings\": [[0, 0", false, ""},
        {"trailing.json", reference_json({}) + "{}", false, "text after the JSON object"},
        {"two.json", "{\"loadings\": [[], []]}", false, ""},
        {"bad.txt", "2\n1\n12 x7\n", false, "x7"},
        {"empty.txt", "", false, ""},
        {"flat.txt", "1\n1\n" + std::string(64 * 2, ' ').replace(0, 1, "7"), false, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (!k.no_file) std::ofstream(f.root / k.name) << k.text;
        Kept kept;
        Captured c;
        EXPECT_EQ(run({"--align-signs=" + at(k.name), "-o", at("out"), at("p.txt")}, kept, c), 2);
        EXPECT_EQ(c.err.rfind("dezadari: the reference " + at(k.name) + " of --align-signs: ", 0), 0u) << c.err;
        EXPECT_NE(c.err.find(k.says), std::string::npos) << c.err;
        EXPECT_EQ(c.err.back(), '\n');
        EXPECT_EQ(kept.calls, 0);
        EXPECT_FALSE(fs::exists(f.root / "out"));
    }
}

// A data file with every value the same: no variation, so no loadings to turn toward.
TEST_F(AlignSigns, AReferenceWithoutVariationIsRefused) {
    std::string flat = "1\n1\n";
    for (int J = 1; J <= 64; ++J) flat += "7 ";
    std::ofstream(f.root / "flat.txt") << flat << "\n";
    Kept kept;
    Captured c;
    EXPECT_EQ(run({"--align-signs=" + at("flat.txt"), at("p.txt")}, kept, c), 2);
    EXPECT_EQ(c.err, "dezadari: the reference " + at("flat.txt") +
                         " of --align-signs: holds no usable loadings: no variation between the beats: every loading "
                         "is 0\n");
}

// No output may replace the reference, whatever its name.
TEST_F(AlignSigns, AnOutputOntoTheReferenceIsRefused) {
    fs::create_directory(f.root / "out");
    std::ofstream(f.root / "out" / "peig.json") << reference_json({});
    const std::string before = slurp(f.root / "out" / "peig.json");
    Kept kept;
    Captured c;
    EXPECT_EQ(run({"--json", "-o", at("out"), "--align-signs=" + at("out/../out/peig.json"), at("p.txt")}, kept, c), 2);
    EXPECT_NE(c.err.find("would overwrite the reference " + at("out/../out/peig.json")), std::string::npos) << c.err;
    EXPECT_EQ(kept.calls, 0);
    EXPECT_EQ(slurp(f.root / "out" / "peig.json"), before);
}

// The page's legend says how the signs were set, in each of the three ways.
TEST_F(AlignSigns, ThePageSaysHowTheSignsWereSet) {
    std::ofstream(f.root / "ref.json") << reference_json({{1, {{29, "0.5"}}}, {2, {{30, "-1e0"}}}, {3, {{51, "2"}}}});
    const struct {
        std::vector<std::string> option;
        std::string said;
    } cases[] = {
        {{}, "Signs of the components: as the solver gives them."},
        {{"--align-signs"}, "Signs of the components: aligned, each component turned so that its loading of largest "
                            "magnitude is positive."},
        {{"--align-signs=" + at("ref.json")}, "Signs of the components: aligned to " + at("ref.json") +
                                                  ", each component turned where it runs against that file&#39;s "
                                                  "loadings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = c.option;
        for (const std::string& a : std::vector<std::string>{"--html", at("page.html"), "-o", at("out"), at("p.txt")})
            args.push_back(a);
        Kept kept;
        Captured cap;
        ASSERT_EQ(run(args, kept, cap), 0) << cap.err;
        EXPECT_NE(dztest::slurp(f.root / "page.html").find(c.said), std::string::npos);
    }
}
