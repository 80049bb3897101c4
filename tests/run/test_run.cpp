// test_run.cpp - the pipeline of one run (run.h) as a value: its transcript
// is the dialogue's, a failure comes back as the run's message, a Run used
// again starts afresh, and runs of two files in two threads at once give
// exactly what they give one after the other: lines, tables and pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "offscreen_chart.h"
#include "files_read.h"
#include "run.h"

namespace {

using dztest::slurp;

// The numeric tables of a Run, copied out of it.
struct Tables {
    std::int32_t NA, ICODE;
    RawTable IAT;
    ChannelTable XAT;
    Vec60 AVE, XM, VAR, EIG;
    Matrix60 COV;
    Loadings FL;
    MapValues IFL;
    explicit Tables(const Run& r)
        : NA(r.NA), ICODE(r.ICODE), IAT(r.IAT), XAT(r.XAT), AVE(r.AVE), XM(r.XM), VAR(r.VAR), EIG(r.EIG),
          COV(r.COV), FL(r.FL), IFL(r.IFL) {}
};

// What a run gives: its outcome, console lines, tables and chart.
struct Result {
    RunOutcome outcome;
    std::string lines;
    std::unique_ptr<Tables> tables;
    kit::detail::Canvas pixels;
    std::optional<kit::OffscreenChart::Saved> saved;
};

struct Input {
    std::string path;   // the file on this system
    std::string name;   // as the echo line shows it
    std::string title;  // the chart's title text
};

const Input ABC{std::string(DZ_SOURCE_DIR) + "/tests/e2e/fixtures/abc.txt", "d:\\data\\map\\abc.txt", "abc"};
const Input SAMPLE{std::string(DZ_SOURCE_DIR) + "/samples/sample500.txt", "d:\\data\\map\\sample500.txt",
                   "sample500"};

// One run of input on run, drawn on a new chart or on reused, set back first.
Result run_once(const Input& in, Run& run, kit::OffscreenChart* reused = nullptr) {
    Result r;
    console::LineCollector out;
    kit::OffscreenChart fresh;
    if (reused != nullptr) reused->reset({});
    kit::OffscreenChart& chart = reused != nullptr ? *reused : fresh;
    RunRequest request;
    request.name = in.name;
    request.path = in.path;
    request.title = in.title;
    request.image = "chart.bmp";
    r.outcome = run_file(run, request, out, chart);
    r.tables = std::make_unique<Tables>(run);
    r.lines = std::move(out.text);
    r.pixels = chart.canvas();
    r.saved = chart.saved();
    return r;
}

// One run of input on a fresh Run.
Result run_once(const Input& in) {
    const auto run = std::make_unique<Run>();
    return run_once(in, *run);
}

// The numeric state of a run, table by table, bit for bit.
template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
void expect_same(const Result& got, const Result& want, const std::string& what) {
    EXPECT_EQ(got.outcome.completed, want.outcome.completed) << what;
    EXPECT_EQ(got.outcome.message, want.outcome.message) << what;
    EXPECT_EQ(got.lines, want.lines) << what;
    const Tables& g = *got.tables;
    const Tables& w = *want.tables;
    EXPECT_EQ(g.NA, w.NA) << what;
    EXPECT_EQ(g.ICODE, w.ICODE) << what;
    EXPECT_TRUE(same_bits(g.IAT, w.IAT)) << what << ": IAT";
    EXPECT_TRUE(same_bits(g.XAT, w.XAT)) << what << ": XAT";
    EXPECT_TRUE(same_bits(g.AVE, w.AVE)) << what << ": AVE";
    EXPECT_TRUE(same_bits(g.XM, w.XM)) << what << ": XM";
    EXPECT_TRUE(same_bits(g.COV, w.COV)) << what << ": COV";
    EXPECT_TRUE(same_bits(g.VAR, w.VAR)) << what << ": VAR";
    EXPECT_TRUE(same_bits(g.EIG, w.EIG)) << what << ": EIG";
    EXPECT_TRUE(same_bits(g.FL, w.FL)) << what << ": FL";
    EXPECT_TRUE(same_bits(g.IFL, w.IFL)) << what << ": IFL";
    EXPECT_TRUE(got.pixels.px == want.pixels.px) << what << ": pixels";
    ASSERT_TRUE(got.saved && want.saved) << what;
    EXPECT_EQ(got.saved->name, want.saved->name) << what;
}

}  // namespace

// The pipeline's lines are the dialogue's from the echo line on, byte for
// byte (the dialogue's transcript of the same file, pinned in tests/e2e).
TEST(Pipeline, TranscriptIsTheDialoguesFromTheEchoLineOn) {
    const Input padded{ABC.path, ABC.name + std::string(32 - ABC.name.size(), ' '), "abc         "};
    const Result r = run_once(padded);
    ASSERT_TRUE(r.outcome.completed) << r.outcome.message;
    EXPECT_TRUE(r.outcome.image_saved);
    EXPECT_EQ(r.outcome.status(), 0);
    const std::string dialogue = slurp(std::string(DZ_SOURCE_DIR) + "/tests/e2e/fixtures/abc.stdout");
    const std::size_t echo = dialogue.find(" reading a file  :");
    ASSERT_NE(echo, std::string::npos);
    EXPECT_EQ(r.lines, dialogue.substr(echo));
    EXPECT_EQ(r.tables->NA, 16);
    EXPECT_EQ(r.tables->ICODE, 0);
    ASSERT_TRUE(r.saved.has_value());
    EXPECT_EQ(r.saved->rect.x1, 10);
    EXPECT_EQ(r.saved->rect.y2, 630);
    // The title is drawn from its first 7 characters: padded or not, the same pixels.
    EXPECT_TRUE(r.pixels.px == run_once(ABC).pixels.px);
}

// A failure ends that run alone: the message comes back (the texts the
// dialogue prints after "dezadari: "), nothing reaches standard error, the
// lines stop where the run stopped, the chart is untouched; the same Run
// then serves the next file as if fresh.
TEST(Pipeline, AFailureEndsThatRunOnlyWithItsMessage) {
    const std::string missing = std::string(DZ_SOURCE_DIR) + "/tests/no-such-file.txt";
    const struct {
        Input in;
        std::string message;
        std::string lines;
    } cases[] = {
        {{missing, "study/p01.txt", "p01"}, "file not found, unit 7, file study/p01.txt (" + missing + ")",
         " reading a file  :study/p01.txt\n"},
        {{missing, missing, "p01"}, "file not found, unit 7, file " + missing,  // the path is the name shown
         " reading a file  :" + missing + "\n"},
        {{std::string(DZ_SOURCE_DIR) + "/tests", "tests", "tests"}, "",  // a folder: its read fails
         " reading a file  :tests\n"},
        {{std::string(DZ_SOURCE_DIR) + "/README.md", "README.md", "README"},
         "list-directed I/O syntax error, unit 7, file README.md, line 1: '#'", " reading a file  :README.md\n"},
    };
    const auto run = std::make_unique<::Run>();
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const Result r = run_once(c.in, *run);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.in.name;
        EXPECT_FALSE(r.outcome.completed) << c.in.name;
        EXPECT_EQ(r.outcome.status(), 1) << c.in.name;
        if (!c.message.empty()) {
            EXPECT_EQ(r.outcome.message, c.message);
        }
        EXPECT_NE(r.outcome.message.find(", unit 7, file " + c.in.name), std::string::npos) << r.outcome.message;
        EXPECT_EQ(r.lines, c.lines) << c.in.name;
        EXPECT_FALSE(r.saved.has_value()) << c.in.name;
    }
    // A drive name refused before anything is opened.
    {
        console::LineCollector out;
        kit::OffscreenChart chart;
        RunRequest request;
        request.name = "d:\\data\\map\\..\\x.txt";
        request.drive_name = true;
        const RunOutcome o = run_file(*run, request, out, chart);
        EXPECT_FALSE(o.completed);
        EXPECT_EQ(o.message, "file name leads out of the data folder d:\\data\\map\\, unit 7, file d:\\data\\map\\..\\x.txt");
    }
    // The same Run, after the failures and after a longer file: exactly a fresh run.
    run_once(SAMPLE, *run);
    const Result again = run_once(ABC, *run);
    expect_same(again, run_once(ABC), "abc after sample500 on one Run");
}

// Beats given in memory run as the file they came from: the same lines (the
// echo names what the request names), tables and chart, on a Run that held
// a longer file before; a count outside 1..500 is refused as a file's is.
TEST(Pipeline, BeatsGivenInMemoryRunAsTheirFile) {
    const Result file = run_once(ABC);
    ASSERT_TRUE(file.outcome.completed);
    const std::vector<std::int32_t> values(file.tables->IAT.a, file.tables->IAT.a + 64 * file.tables->NA);
    const auto run = std::make_unique<::Run>();
    run_once(SAMPLE, *run);
    const auto from_values = [&](std::int32_t beats) {
        Result r;
        console::LineCollector out;
        kit::OffscreenChart chart;
        RunRequest request;
        request.name = ABC.name;
        request.path = "/no/such/file";  // unused
        request.values = values.data();
        request.beats = beats;
        request.title = ABC.title;
        request.image = "chart.bmp";
        r.outcome = run_file(*run, request, out, chart);
        r.tables = std::make_unique<Tables>(*run);
        r.lines = std::move(out.text);
        r.pixels = chart.canvas();
        r.saved = chart.saved();
        return r;
    };
    expect_same(from_values(file.tables->NA), file, "abc's beats in memory");
    const struct {
        std::int32_t beats;
        std::string message;
    } refused[] = {
        {0, "na = 0: the file announces no beats to analyse"},
        {-3, "na = -3: the file announces no beats to analyse"},
        {501, "na = 501 is more than the 500 beats the program holds"},
    };
    for (const auto& c : refused) {
        const Result r = from_values(c.beats);
        EXPECT_FALSE(r.outcome.completed);
        EXPECT_EQ(r.outcome.message, c.message + ", unit 7, file " + ABC.name);
        ASSERT_TRUE(r.outcome.read_fault.has_value());
        EXPECT_EQ(r.outcome.read_fault->line, 0);
        EXPECT_EQ(r.lines, " reading a file  :" + ABC.name + "\n na: " + std::string(12 - std::to_string(c.beats).size(), ' ') +
                               std::to_string(c.beats) + "\n");
    }
}

// A save that fails makes the run's status 1; the run still completes.
TEST(Pipeline, AnImageThatCannotBeSavedIsTheRunsStatus) {
    auto run = std::make_unique<::Run>();
    console::LineCollector out;
    kit::OffscreenChart chart([](std::string_view, const kit::detail::Canvas&, const kit::detail::Rect&) {
        return std::int16_t(-1);
    });
    RunRequest request;
    request.name = ABC.name;
    request.path = ABC.path;
    request.title = ABC.title;
    request.image = "chart.bmp";
    const RunOutcome o = run_file(*run, request, out, chart);
    EXPECT_TRUE(o.completed);
    EXPECT_FALSE(o.image_saved);
    EXPECT_EQ(o.status(), 1);
    EXPECT_EQ(o.message, "");
}

// The eigen solution's note comes back in the outcome, and to a client that
// asks for it, at its place: right after the eigen solution, before the maps'
// lines. Data without variation is told and succeeds; a solution beyond
// single precision is told and fails the run; the maps are drawn either way.
TEST(Pipeline, TheEigenSolutionsNoteComesWithTheOutcomeAndInItsPlace) {
    const std::string none = "no variation between the beats: every loading is 0";
    const struct {
        const char* what;
        int na;
        long long (*value)(int, int);
        std::string note;
        bool fails;
    } cases[] = {
        {"constant data", 20, [](int, int) { return 7LL; }, none, false},
        {"one beat", 1, [](int, int J) { return 100LL + J; }, none, false},
        {"values near 1.6E9", 20,
         [](int I, int J) { return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J; },
         "the eigen solution overflowed single precision (result code 0): the maps are not meaningful", true},
        {"ordinary data", 20, [](int I, int J) { return 100LL + (I * J) % 17 + J; }, "", false},
    };
    const std::string path = testing::TempDir() + "dz-run-note-" + std::to_string(::getpid()) + ".txt";
    const auto run = std::make_unique<::Run>();  // reused: a note is the run's own
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream f(path, std::ios::trunc);
            f << c.na << "\n";
            for (int I = 1; I <= c.na; ++I) {
                f << I << "\n";
                for (int J = 1; J <= 64; ++J) f << c.value(I, J) << (J % 8 == 0 ? "\n" : " ");
            }
        }
        console::LineCollector out;
        kit::OffscreenChart chart;
        RunRequest request;
        request.name = path;
        request.path = path;
        request.title = "note";
        request.image = "chart.bmp";
        request.tell_note = [&](std::string_view note) { out.text += "NOTE " + std::string(note) + "\n"; };
        const RunOutcome o = run_file(*run, request, out, chart);
        EXPECT_TRUE(o.completed) << o.message;
        EXPECT_EQ(o.note, c.note);
        EXPECT_EQ(o.note_fails, c.fails);
        EXPECT_EQ(o.status(), c.fails ? 1 : 0);
        EXPECT_TRUE(chart.saved().has_value()) << "the maps are drawn all the same";
        const std::string told = c.note.empty() ? "" : "NOTE " + c.note + "\n";
        EXPECT_NE(out.text.find(" calculating eigen_vector\n" + told + " first eigen"), std::string::npos)
            << out.text;
    }
    std::remove(path.c_str());
}

// Title texts of characters no chart of this process has drawn yet (while
// the pool lasts), so that two threads render new glyphs of one font at once.
std::string fresh_title() {
    static char next = '!';
    std::string title;
    for (int k = 0; k < 7; ++k) {
        title.push_back(next);
        next = next == '~' ? '!' : char(next + 1);
    }
    return title;  // 13 titles before the pool of 94 printable characters starts again
}

// Two files in two threads at once, again and again, each thread reusing its
// Run: every run equals the sequential run of its file in lines, tables and
// pixels. The concurrent runs come first, with titles never drawn before, so
// that they share a font whose glyphs are still being rendered. (Built with
// -fsanitize=thread this is also the data-race check of everything runs
// share: the typefaces, the glyph caches, the converter.)
// A chart set back after one file draws the next as a new chart does, as the
// command line's worker threads use theirs; also after a chart left with
// another font, origin and colours (the other file's).
TEST(Pipeline, AChartSetBackDrawsTheNextFileAsANewOne) {
    const auto run = std::make_unique<::Run>();
    kit::OffscreenChart reused;
    for (const Input* first : {&ABC, &SAMPLE}) {
        const Input& second = first == &ABC ? SAMPLE : ABC;
        (void)run_once(*first, *run, &reused);
        expect_same(run_once(second, *run, &reused), run_once(second), second.title + " after " + first->title);
    }
}

TEST(Pipeline, TwoFilesInTwoThreadsEqualTheirSequentialRuns) {
    constexpr int kRounds = 3;
    constexpr int kRunsPerThread = 3;
    for (int round = 0; round < kRounds; ++round) {
        const std::string title = fresh_title();  // the same new glyphs in both threads
        const Input abc{ABC.path, ABC.name, title};
        const Input sample{SAMPLE.path, SAMPLE.name, title};
        std::vector<Result> got_abc(kRunsPerThread);
        std::vector<Result> got_sample(kRunsPerThread);
        // Each thread reuses one Run for all its runs.
        auto worker = [](const Input& in, std::vector<Result>& got) {
            const auto run = std::make_unique<::Run>();  // ::Run: gtest's Test::Run hides the name here
            for (Result& r : got) r = run_once(in, *run);
        };
        std::thread a(worker, std::cref(abc), std::ref(got_abc));
        std::thread b(worker, std::cref(sample), std::ref(got_sample));
        a.join();
        b.join();

        const Result want_abc = run_once(abc);
        const Result want_sample = run_once(sample);
        ASSERT_TRUE(want_abc.outcome.completed && want_sample.outcome.completed);
        ASSERT_NE(want_abc.lines, want_sample.lines);
        ASSERT_FALSE(want_abc.pixels.px == want_sample.pixels.px);
        for (int k = 0; k < kRunsPerThread; ++k) {
            expect_same(got_abc[std::size_t(k)], want_abc, "abc, round " + std::to_string(round));
            expect_same(got_sample[std::size_t(k)], want_sample, "sample500, round " + std::to_string(round));
        }
    }
}
