// test_library_calls.cpp - libdezadari's calls on their own (no program
// beside them, so they run in the Windows build too): beats in memory as
// their file, values that are no analysis, the notes, the title, many
// threads at once as one, read_many's order and its stop.
#include <gtest/gtest.h>

#include <dezadari/dezadari.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "library_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The notes of results that are not all meaningful, as the program words them.
TEST(Library, NotesSayWhatTheResultsDoNotMean) {
    const dztest::Files files;
    // The whole list is compared, so an extra note fails the test as surely as a missing one.
    EXPECT_EQ(dezadari::read(files.sample.string()).notes, std::vector<std::string>{});
    EXPECT_EQ(dezadari::read(files.one.string()).notes,
              std::vector<std::string>{"no variation between the beats: every loading is 0"});
    // Two beats less their mean are each other's opposites, (a-b)/2 and (b-a)/2, so they span one
    // direction and nothing is left for components 2 and 3.
    EXPECT_EQ(dezadari::read(files.two.string()).notes,
              std::vector<std::string>{
                  "with 2 beats only 1 component varies: the maps of components 2 and 3 are not meaningful"});
}

TEST(Library, AnalyseOfAFilesValuesEqualsReadOfTheFile) {
    const dztest::Files files;
    for (const fs::path& file : files.good()) {
        SCOPED_TRACE(file.filename().string());
        const dztest::Beats beats = dztest::beats_of_file(file);
        for (const auto signs : {dezadari::SignRule::solver, dezadari::SignRule::largest}) {
            dezadari::Options options;
            options.signs = signs;
            const dezadari::Result from_file = dezadari::read(file.string(), options);
            dezadari::Result from_values = dezadari::analyse(beats.values, beats.beats, options);
            EXPECT_EQ(from_values.file, "");
            EXPECT_EQ(from_values.title, "");
            // The next lines take element 0, which is undefined on an empty vector, so the test
            // has to end here if there is none.
            ASSERT_FALSE(from_values.transcript.empty());
            EXPECT_EQ(from_values.transcript[0], " reading a file  :<memory>");
            EXPECT_EQ(from_file.transcript[0], " reading a file  :" + file.string());
            // File, title and first transcript line tell where the values came from and differ by
            // design. Taking them over from the file's result lets the comparisons below cover all
            // the rest of the result at once.
            from_values.file = from_file.file;
            from_values.title = from_file.title;
            from_values.transcript[0] = from_file.transcript[0];
            EXPECT_TRUE(from_values == from_file);
            EXPECT_EQ(from_values.to_json(), from_file.to_json());
        }
    }
}

TEST(Library, ValuesThatAreNoAnalysisAreRefused) {
    // Sized for the longest case, 501 beats, since first(c.size) must not reach past the end of
    // the vector.
    const std::vector<std::int32_t> values(501 * 64, 5);
    // The first two cases have a size that fits their beat count, so the count alone is out of
    // range. The last two have a good count and miss the size from either side: 191 is one value
    // short of 3 * 64, and 192 is a whole beat more than 2 * 64.
    const struct {
        std::size_t size, beats;
        const char* message;
    } cases[] = {
        {0, 0, "beats = 0: an analysis takes 1 to 500 beats"},
        {501 * 64, 501, "beats = 501: an analysis takes 1 to 500 beats"},
        {64 * 3 - 1, 3, "191 values for 3 beats: 64 a beat are wanted, 192 in all"},
        {64 * 3, 2, "192 values for 2 beats: 64 a beat are wanted, 128 in all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const dezadari::Outcome o = dezadari::try_analyse(std::span(values).first(c.size), c.beats);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.failure.kind, dezadari::FailureKind::invalid_argument);
        EXPECT_EQ(o.failure.message, c.message);
        EXPECT_EQ(o.failure.path, "");
        // The same input through the throwing call: analyse reports by exception what try_analyse
        // hands back as a failure.
        EXPECT_THROW((void)dezadari::analyse(std::span(values).first(c.size), c.beats), dezadari::Error);
    }
    // The values overflow the solution: the results mean nothing.
    const dztest::Beats huge =
        dztest::beats_of(20, [](int I, int J) { return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J; });
    EXPECT_EQ(dezadari::try_analyse(huge.values, huge.beats).failure.kind, dezadari::FailureKind::not_meaningful);
    // A reference with a value that is no number is no reference.
    dezadari::Options options;
    options.signs = dezadari::SignRule::reference;
    options.reference[1][7] = NAN;
    // The values are still those that gave not_meaningful above, so this also fixes which failure
    // wins: the bad reference is reported, not the overflow.
    EXPECT_EQ(dezadari::try_analyse(huge.values, huge.beats, options).failure.kind,
              dezadari::FailureKind::invalid_argument);
}

// A title's bytes that are no UTF-8 are drawn as U+FFFD, and kept so.
TEST(Library, ATitleIsKeptAsValidUtf8) {
    const dztest::Beats beats = dztest::beats_of(5, [](int I, int J) { return 50LL + I * (J % 7) - J % 3; });
    dezadari::Options options;
    // The literal is split after \xff because a hex escape takes in all hex digits that follow,
    // and "\xff01" would be one escape too large for a char. The lone byte ff is invalid UTF-8,
    // while c3 a9 is a valid pair and must come through unchanged.
    options.title = std::string("p\xff" "01 \xc3\xa9");
    const dezadari::Result r = dezadari::analyse(beats.values, beats.beats, options);
    EXPECT_EQ(r.title, "p\xef\xbf\xbd" "01 \xc3\xa9");
    // The repaired title goes in again and must draw the same chart, so repairing a second time
    // changes nothing.
    options.title = r.title;
    EXPECT_TRUE(dezadari::analyse(beats.values, beats.beats, options).chart(dezadari::ImageFormat::svg) ==
                r.chart(dezadari::ImageFormat::svg));
    // read() takes a title given for the stem.
    const dztest::Files files;
    EXPECT_EQ(dezadari::read(files.abc.string(), options).title, r.title);
    EXPECT_EQ(dezadari::read(files.abc.string()).title, "abc");
    options.title = "other";
    // The counterpart of the equality above: a chart that left the title out would pass that one
    // but fails here.
    EXPECT_FALSE(dezadari::analyse(beats.values, beats.beats, options).chart(dezadari::ImageFormat::svg) ==
                 r.chart(dezadari::ImageFormat::svg));
}

TEST(Library, ManyThreadsAtOnceGiveWhatOneGives) {
    const dztest::Files files;
    std::vector<std::string> paths;
    // The good files go in first because alone[0].result is dereferenced below, which needs an
    // outcome that succeeded.
    for (const fs::path& p : files.good()) paths.push_back(p.string());
    paths.push_back((files.folder.root / "missing.txt").string());
    paths.push_back(files.huge.string());
    std::vector<dezadari::Outcome> alone;
    for (const std::string& p : paths) alone.push_back(dezadari::try_read(p));

    const std::vector<std::uint8_t> png = alone[0].result->chart(dezadari::ImageFormat::png);
    const std::vector<std::uint8_t> svg = alone[0].result->chart(dezadari::ImageFormat::svg);

    // Eight threads, each reading every file twice, in its own order, and
    // drawing the first file's charts.
    constexpr int kThreads = 8;
    std::vector<std::vector<dezadari::Outcome>> seen(kThreads);
    // Each thread writes its own element, so no lock is needed. The elements are int because
    // vector<bool> packs its flags into shared bytes, and writing neighbours from two threads
    // would be a data race.
    std::vector<int> charts_equal(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value since the loop goes on changing it; the rest is by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < 2 * paths.size(); ++k) {
                // Thread t starts at path t and wraps round: with three paths A, B, C, thread 1
                // reads B C A B C A.
                seen[t].push_back(dezadari::try_read(paths[(k + std::size_t(t)) % paths.size()]));
            }
            // All threads draw from the same Result object at once, so this also tests concurrent
            // chart calls on one result.
            charts_equal[t] = alone[0].result->chart(dezadari::ImageFormat::png) == png &&
                              alone[0].result->chart(dezadari::ImageFormat::svg) == svg;
        });
    }
    // Joined before the first ASSERT, which may leave the function: destroying a thread still
    // joinable ends the program.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(charts_equal[t]) << t;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), 2 * paths.size());
        for (std::size_t k = 0; k < seen[t].size(); ++k) {
            // The same index formula as in the thread, so each outcome is set against the file it
            // came from.
            const dezadari::Outcome& want = alone[(k + std::size_t(t)) % paths.size()];
            const dezadari::Outcome& got = seen[t][k];
            ASSERT_EQ(got.ok(), want.ok());
            if (want.ok()) EXPECT_TRUE(*got.result == *want.result) << t << " " << k;
            else EXPECT_EQ(got.failure.message, want.failure.message);
        }
    }

    // read_many keeps the order given, on any number of threads.
    std::vector<std::string> many;
    for (int k = 0; k < 3; ++k) many.insert(many.end(), paths.begin(), paths.end());
    for (const unsigned jobs : {1u, 3u, 0u, 64u}) {
        SCOPED_TRACE(jobs);
        const std::vector<dezadari::Outcome> outcomes = dezadari::read_many(many, {}, jobs);
        ASSERT_EQ(outcomes.size(), many.size());
        for (std::size_t k = 0; k < many.size(); ++k) {
            // many is paths three times over, so the remainder finds the baseline of entry k.
            const dezadari::Outcome& want = alone[k % paths.size()];
            ASSERT_EQ(outcomes[k].ok(), want.ok()) << k;
            if (want.ok()) EXPECT_TRUE(*outcomes[k].result == *want.result) << k;
            else EXPECT_EQ(outcomes[k].failure.kind, want.failure.kind) << k;
        }
    }
    EXPECT_TRUE(dezadari::read_many(std::vector<std::string>{}).empty());
}

TEST(Library, ReadManyStoppedBeginsNoFurtherFile) {
    const dztest::Files files;
    const std::vector<std::string> paths(6, files.sample.string());
    const std::atomic<bool> stop{true};
    for (const dezadari::Outcome& o : dezadari::read_many(paths, {}, 2, &stop)) {
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.failure.kind, dezadari::FailureKind::stopped);
        EXPECT_EQ(o.failure.path, files.sample.string());
    }
    // A flag that stays false must not hold anything back.
    const std::atomic<bool> go{false};
    for (const dezadari::Outcome& o : dezadari::read_many(paths, {}, 2, &go)) EXPECT_TRUE(o.ok());

    // Stopped while it runs: the files begun end whole, those after them
    // are stopped (the first file not begun comes after every file begun).
    const std::vector<std::string> study(400, files.sample.string());
    std::atomic<bool> midway{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        midway = true;
    });
    const std::vector<dezadari::Outcome> outcomes = dezadari::read_many(study, {}, 3, &midway);
    // The thread writes to midway, a local, and has to be finished before an ASSERT can leave the
    // function.
    stopper.join();
    ASSERT_EQ(outcomes.size(), study.size());
    // Counts the unbroken run of successes at the front. For ok, ok, stopped, ok it is 2, and the
    // loop below then fails at k = 3. No particular count is asked for, as it depends on timing: 0
    // and 400 are both accepted.
    std::size_t begun = 0;
    while (begun < outcomes.size() && outcomes[begun].ok()) ++begun;
    for (std::size_t k = begun; k < outcomes.size(); ++k) {
        ASSERT_FALSE(outcomes[k].ok()) << k;
        EXPECT_EQ(outcomes[k].failure.kind, dezadari::FailureKind::stopped) << k;
    }
}

}  // namespace
