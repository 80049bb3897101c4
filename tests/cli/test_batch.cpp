// The batch behind the command line, with a fake per-file processor: reports
// in the order given at any number of jobs, failures that leave nothing
// behind, the progress line, the stop on a signal and the summary table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "bmp.h"
#include "batch_fixtures.h"

namespace {

namespace fs = std::filesystem;

using dztest::Captured;
using dztest::Folder;
using dztest::slurp;

// The fake analysis: a file whose name holds "bad" fails at its last
// output, after writing the others; every other file writes its outputs (the file's name as
// content) and gets numbers made from its index. Each file takes a time of
// its own, so that with several jobs they end out of order.
FileOutcome fake_process(const InputFile& in, FileWork&) {
    // The step 7919 leaves 2 when divided by 13, so file i waits (2i mod 13) * 300 microseconds:
    // file 6 waits 3600 and file 7 just 300. With several jobs a later file can thus overtake an
    // earlier one, and the order of the reports is really put to the test.
    std::this_thread::sleep_for(std::chrono::microseconds(((in.index * 7919) % 13) * 300));
    FileOutcome o;
    o.transcript = " reading a file  :" + in.path + "\n na: " + std::to_string(in.index + 1) + "\n";
    std::string reason;
    const bool bad = in.path.find("bad") != std::string::npos;
    std::size_t n = 0;
    // Called once for each output. The counter n moves for a bad file alone, because && stops at
    // bad; with three outputs its calls 1 and 2 write and call 3 returns false without writing.
    // Earlier outputs are therefore on disk when the failure comes, which is what the clean-up
    // tests need.
    const auto produce = [&](OutputKind, kit::detail::ByteSink& sink) {
        return !(bad && ++n == in.outputs.size()) && sink.write(in.path.data(), in.path.size());
    };
    FileResult& r = o.result;
    // On failure, reason receives the path of the output and the cause, which the expected
    // messages below spell out. The outcome goes back without ok, beats or eigenvalues being set,
    // so a failed row has nothing to show in those columns.
    if (!write_outputs(in.outputs, produce, r.outputs, reason)) {
        r.error = "cannot write " + reason;
        return o;
    }
    r.ok = true;
    // The index plus one lets a test tell from a report line or a summary row which input it came
    // from.
    r.beats = std::int32_t(in.index + 1);
    r.eigenvalues[0] = 4;  // shares 50, 25, 12.5 and 12.5 % of the variance
    r.eigenvalues[1] = 2;
    r.eigenvalues[2] = 1;
    r.eigenvalues[3] = 1;
    return o;
}

// PREFIX, the number I, SUFFIX ("p3.txt"). (Built by appending: GCC 12
// warns falsely about "p" + std::to_string(i) when inlined here.)
std::string numbered(const char* prefix, std::size_t i, const char* suffix) {
    std::string s(prefix);
    s += std::to_string(i);
    s += suffix;
    return s;
}

// Builds the options directly, without going through the command line. The named files are not
// created: fake_process works from the path alone. JSON joins the two image formats as the last of
// three outputs, so the failure of a bad file is expected at its "eig.json".
BatchOptions options_for(const Folder& f, const std::vector<std::string>& names, unsigned jobs) {
    BatchOptions o;
    for (const std::string& n : names) o.files.push_back((f.root / n).string());
    o.formats = {OutputKind::BMP, OutputKind::PNG};
    o.json = true;
    o.jobs = jobs;
    return o;
}

// ---------------------------------------------------------------- reports in order

TEST(Batch, ReportsComeInTheOrderGivenWhateverTheJobs) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back((i % 9 == 4 ? "bad" : "p") + std::to_string(i) + ".txt");
    for (const bool transcript : {false, true}) {
        std::string out1, err1;
        for (const unsigned jobs : {1u, 8u}) {
            Folder f;
            BatchOptions o = options_for(f, names, jobs);
            o.transcript = transcript;
            Captured c;
            const BatchResult r = run_batch(o, plan_inputs(o), fake_process, c.io());
            EXPECT_EQ(r.ended.size(), names.size());
            EXPECT_EQ(r.failed, 4u);
            EXPECT_EQ(r.stop_signal, 0);
            for (std::size_t i = 0; i < r.ended.size(); ++i) EXPECT_EQ(r.ended[i].file, o.files[i]);
            // Paths differ by the temporary folder: compare with it taken out.
            const auto rel = [&](const std::string& s) {
                const std::string root = f.root.string();
                std::string t;
                std::size_t from = 0;
                for (std::size_t at; (at = s.find(root, from)) != std::string::npos; from = at + root.size())
                    t.append(s, from, at - from).append("F");
                return t.append(s, from);
            };
            if (jobs == 1) {
                out1 = rel(c.out);
                err1 = rel(c.err);
            } else {
                EXPECT_EQ(rel(c.out), out1) << "transcript " << transcript;
                EXPECT_EQ(rel(c.err), err1);
            }
        }
        if (transcript) {
            EXPECT_EQ(out1.rfind(" reading a file  :F/p0.txt\n na: 1\n reading a file  :F/p1.txt\n na: 2\n", 0), 0u) << out1;
            EXPECT_EQ(std::count(out1.begin(), out1.end(), '\n'), 80) << "the failed files' lines too";
        } else {
            EXPECT_EQ(out1.substr(0, out1.find('\n') + 1),
                      "F/p0.txt\tbeats=1\tpc1=50.00\tpc2=25.00\tpc3=12.50\toutputs=F/p0eig.bmp;F/p0eig.png;F/p0eig.json\n");
            EXPECT_EQ(std::count(out1.begin(), out1.end(), '\n'), 36);
        }
        EXPECT_EQ(err1.substr(0, err1.find('\n') + 1), "dezadari: F/bad4.txt: cannot write F/bad4eig.json: the data could not be written\n");
        EXPECT_EQ(std::count(err1.begin(), err1.end(), '\n'), 4);
    }
}

// ---------------------------------------------------------------- failures

TEST(Batch, AFailedFileLeavesNoOutputAndTheOthersGoOn) {
    Folder f;
    // The folder and the pipe take names that look like data files, so they can be told apart by
    // their type alone. Opening a pipe that has no writer for reading would block a worker.
    fs::create_directory(f.root / "folder.txt");
    ASSERT_EQ(::mkfifo((f.root / "pipe.txt").c_str(), 0600), 0);
    // a.txt and a.TXT differ in name but lead to the same aeig.* outputs. The first one given
    // keeps them and the later one is refused, so the order in this list matters. The failures are
    // bad.txt, folder.txt, pipe.txt and a.TXT.
    const BatchOptions o = options_for(f, {"a.txt", "bad.txt", "folder.txt", "pipe.txt", "a.TXT", "z.txt"}, 4);
    Captured c;
    // Atomic because the processor runs on several worker threads at once.
    std::atomic<int> called{0};
    const auto process = [&](const InputFile& in, FileWork& work) {
        ++called;
        return fake_process(in, work);
    };
    const BatchResult r = run_batch(o, plan_inputs(o), process, c.io());
    EXPECT_EQ(called, 3) << "the folder, the pipe and the duplicate never reach the processor";
    EXPECT_EQ(r.failed, 4u);
    const std::string F = f.root.string();
    EXPECT_EQ(c.err, "dezadari: " + F + "/bad.txt: cannot write " + F + "/badeig.json: the data could not be written\n" +
                         "dezadari: " + F + "/folder.txt: is a folder, not a data file\n" +
                         "dezadari: " + F + "/pipe.txt: is not a regular file (a pipe, a device or a socket)\n" +
                         "dezadari: " + F + "/a.TXT: its output " + F + "/aeig.bmp would overwrite that of " + F + "/a.txt\n");
    // badeig.bmp and badeig.png were written before the JSON failed, so their absence here shows
    // that they were removed again. The folder and the pipe are inputs and stay.
    EXPECT_EQ(f.listing(), (std::vector<std::string>{"aeig.bmp", "aeig.json", "aeig.png", "folder.txt", "pipe.txt",
                                                     "zeig.bmp", "zeig.json", "zeig.png"}));
    // fake_process writes the input's path as content, so the content shows which of the two
    // inputs made the file.
    EXPECT_EQ(slurp(f.root / "aeig.json"), F + "/a.txt") << "the later duplicate did not overwrite it";
}

// A note on a file's results: one that does not fail the file follows its
// report on standard error; one that fails it makes a failure whose outputs
// stay and are listed in its summary row.
TEST(Batch, ANoteFollowsTheReportAndAFailingNoteKeepsTheOutputs) {
    Folder f;
    const std::string F = f.root.string();
    const auto process = [](const InputFile& in, FileWork& work) {
        // The outputs are already written when the wrapper changes the outcome. For "huge"
        // keep_outputs separates this failure from an ordinary one: without it the chart would be
        // deleted and the outputs column left empty.
        FileOutcome o = fake_process(in, work);
        if (in.path.find("flat") != std::string::npos) o.result.note = "no variation between the beats: every loading is 0";
        if (in.path.find("huge") != std::string::npos) {
            o.result.ok = false;
            o.result.error = "the values overflow";
            o.keep_outputs = true;
        }
        return o;
    };
    Captured c;
    const std::vector<std::string> args = {"dezadari", "-j", "3", "--summary", F + "/s.csv", F + "/a.txt",
                                           F + "/flat.txt", F + "/huge.txt"};
    // One failed file is enough for exit status 1, although the other two succeeded; a note by
    // itself does not count as a failure.
    EXPECT_EQ(run_command_line(args, process, c.io(), 2), 1);
    EXPECT_EQ(c.err, "dezadari: " + F + "/flat.txt: no variation between the beats: every loading is 0\n" +
                         "dezadari: " + F + "/huge.txt: the values overflow\n");
    EXPECT_EQ(c.out.find("huge"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find(F + "/flat.txt\tbeats=2\t"), std::string::npos) << c.out;
    // No --format is given, so a PNG is the one chart made for each file.
    EXPECT_EQ(f.listing(), (std::vector<std::string>{"aeig.png", "flateig.png", "hugeeig.png", "s.csv"}));
    const std::string summary = slurp(f.root / "s.csv");
    // The row keeps beats = 3 (index 2 plus one), the solver code 0 and the output, but its four
    // percentage fields are empty even though the eigenvalues were set: shares are not shown for a
    // failed file.
    EXPECT_NE(summary.find(F + "/huge.txt,failed,3,,,,,0," + F + "/hugeeig.png,the values overflow\n"), std::string::npos)
        << summary;
}

// A chart's font warning is the file's, reported as a note is, before the
// file's own report or failure, and told again by every run of the file.
TEST(Batch, AFontWarningIsToldForItsFileOnEveryRun) {
    Folder f;
    const std::string F = f.root.string();
    const auto process = [](const InputFile& in, FileWork& work) {
        FileOutcome o = fake_process(in, work);
        o.warnings = {"typeface \"Arial\" not found; text in it is not drawn"};
        return o;
    };
    const std::vector<std::string> args = {"dezadari", "-j", "2", F + "/a.txt", F + "/bad.txt"};
    const std::string warned = ": warning: typeface \"Arial\" not found; text in it is not drawn\n";
    // Both runs happen in one process, so a warning suppressed because it had been told before
    // would be missing from the second.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Captured c;
        EXPECT_EQ(run_command_line(args, process, c.io(), 2), 1);
        // The success of a.txt puts nothing on standard error, so the two warnings stand next to
        // each other, followed by the failure of bad.txt: three lines in all.
        const std::string told = "dezadari: " + F + "/a.txt" + warned + "dezadari: " + F + "/bad.txt" + warned;
        EXPECT_EQ(c.err.substr(0, told.size()), told);
        EXPECT_EQ(c.err.substr(told.size()).rfind("dezadari: " + F + "/bad.txt: ", 0), 0u) << c.err;  // its failure
        EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 3) << c.err;
    }
}

TEST(Batch, AnExceptionOrAFailureWithoutMessageIsAFailedFile) {
    Folder f;
    const BatchOptions o = options_for(f, {"a.txt", "b.txt"}, 2);
    Captured c;
    const auto process = [&](const InputFile& in, FileWork&) -> FileOutcome {
        if (in.index == 0) throw std::runtime_error("out of luck");
        FileOutcome failed;
        failed.result.outputs = {(f.root / "stray").string()};  // claimed but failed: removed
        std::ofstream(failed.result.outputs[0]) << "x";
        return failed;
    };
    const BatchResult r = run_batch(o, plan_inputs(o), process, c.io());
    EXPECT_EQ(r.failed, 2u);
    EXPECT_EQ(c.err, "dezadari: " + o.files[0] + ": out of luck\ndezadari: " + o.files[1] + ": the file's processing failed\n");
    EXPECT_TRUE(f.listing().empty());
    EXPECT_TRUE(r.ended[1].outputs == 0);
}

// ---------------------------------------------------------------- progress

// The text of a stream with the progress line taken out: cut at each
// "\r\033[K", the pieces are lines drawn (no line end) or reports. A line
// drawn and not erased before a report would join the report's piece.
std::string without_progress(const std::string& s, std::size_t& drawn) {
    std::string reports;
    drawn = 0;
    // The condition allows at == s.size(), where the piece is empty and adds nothing. When no cut
    // is left, cut is the end of the text and at moves beyond it, which ends the loop.
    for (std::size_t at = 0; at <= s.size();) {
        std::size_t cut = s.find("\r\033[K", at);
        if (cut == std::string::npos) cut = s.size();
        const std::string piece = s.substr(at, cut - at);
        if (piece.find('\n') == std::string::npos && !piece.empty()) {
            // The total of 24 is fixed here, so this helper suits batches of 24 files.
            EXPECT_NE(piece.find("/24 files, "), std::string::npos) << piece;
            ++drawn;
        } else {
            reports += piece;
        }
        // The erase sequence is four bytes: carriage return, escape, "[" and "K".
        at = cut + 4;
    }
    return reports;
}

TEST(Batch, TheProgressLineIsErasedBeforeEveryReportAndAtTheEnd) {
    Folder f;
    std::vector<std::string> names;
    // Files 2, 7, 12, 17 and 22 are bad, so reports go to both streams while the line is being
    // drawn.
    for (int i = 0; i < 24; ++i) names.push_back((i % 5 == 2 ? "bad" : "p") + std::to_string(i) + ".txt");
    const BatchOptions o = options_for(f, names, 3);
    const auto slow = [](const InputFile& in, FileWork& work) {
        // 24 files at 40 ms or more on three workers take at least 320 ms, long enough for the
        // progress line to be drawn and redrawn.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return fake_process(in, work);
    };
    Captured with, without;
    const auto start = std::chrono::steady_clock::now();
    run_batch(o, plan_inputs(o), slow, with.io(true));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The same batch in the same folder without progress gives the reference; as the paths are
    // equal, the texts can be compared as they are.
    run_batch(o, plan_inputs(o), slow, without.io(false));
    EXPECT_EQ(without.err.find('\r'), std::string::npos);
    EXPECT_EQ(with.out, without.out) << "nothing of it on standard output";
    EXPECT_NE(with.err.find(" failed, "), std::string::npos);
    EXPECT_NE(with.err.find(" files/s, "), std::string::npos);
    EXPECT_NE(with.err.find(" left"), std::string::npos);
    // What follows the last erase sequence is either nothing or complete report lines. Text
    // without a line end would be a progress line left on the terminal.
    const std::string last = with.err.substr(with.err.rfind("\r\033[K") + 4);
    EXPECT_TRUE(last.empty() || last.back() == '\n') << "cleared at the end: " << last;
    std::size_t drawn = 0;
    EXPECT_EQ(without_progress(with.err, drawn), without.err);
    EXPECT_GE(drawn, 1u);
    // For a run of 320 ms the limit is 320 / 100 + 2 = 5 lines; the 2 makes room for rounding down
    // and for a line drawn at the very start.
    EXPECT_LE(drawn, std::size_t(ms.count() / 100 + 2)) << "at most 10 a second, over " << ms.count() << " ms";

    // Both streams on one terminal: the reports on standard output erase it too.
    Captured shared, plain;
    // Both runs send errors into the output stream, so the two texts mix reports and errors in the
    // same way and differ by the progress line alone.
    for (Captured* c : {&shared, &plain}) {
        BatchIO io = c->io(c == &shared);
        io.out_is_terminal = true;
        io.err = io.out;
        run_batch(o, plan_inputs(o), slow, io);
    }
    EXPECT_EQ(without_progress(shared.out, drawn), plain.out);

    // A single file draws nothing.
    Captured one;
    const BatchOptions single = options_for(f, {"one.txt"}, 3);
    run_batch(single, plan_inputs(single), slow, one.io(true));
    EXPECT_EQ(one.err, "");
}

// ---------------------------------------------------------------- stopping

TEST(Batch, AStopLetsNoNewFileStartAndTheSummaryHoldsTheFilesThatEnded) {
    for (const unsigned jobs : {1u, 4u}) {
        Folder f;
        std::vector<std::string> args = {"dezadari", "--summary", (f.root / "study.csv").string(), "-j",
                                         std::to_string(jobs), "--format", "bmp,png", "--json"};
        for (int i = 0; i < 30; ++i) args.push_back((f.root / numbered("p", i, ".txt")).string());
        std::atomic<int> stop{0};
        // The signal arrives while the fourth file is in flight. A later
        // file a worker took before it waits for it, so that each other
        // worker holds at most one such file whatever the timing (a worker
        // forms its file's input before the file is processed, and a slow
        // one, under a sanitizer, let others take several).
        const auto process = [&](const InputFile& in, FileWork& work) {
            if (in.index == 3) stop = 15;
            while (in.index > 3 && stop.load() == 0) std::this_thread::yield();
            return fake_process(in, work);
        };
        Captured c;
        BatchIO io = c.io();
        io.stop = [&] { return stop.load(); };
        const int status = run_command_line(args, process, io, 16);
        EXPECT_EQ(status, 143);

        const std::string table = slurp(f.root / "study.csv");
        std::vector<std::string> rows;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) rows.push_back(line);
        ASSERT_GE(rows.size(), 5u) << table;
        const std::size_t ended = rows.size() - 1;
        EXPECT_LE(ended, 3 + jobs) << "at most the files in flight end after the stop";
        EXPECT_EQ(rows[0], "file,status,beats,pc1_percent,pc2_percent,pc3_percent,pc123_percent,solver_code,outputs,error");
        const std::string F = f.root.string();
        EXPECT_EQ(rows[1], F + "/p0.txt,ok,1,50.00,25.00,12.50,87.50,0," + F + "/p0eig.bmp;" + F + "/p0eig.png;" + F +
                               "/p0eig.json,");
        for (std::size_t i = 1; i <= ended; ++i) EXPECT_EQ(rows[i].rfind(F + "/p" + std::to_string(i - 1) + ".txt,ok,", 0), 0u);
        // The outputs of the files that ended and the summary, nothing else: no temporary file.
        std::vector<std::string> expected = {"study.csv"};
        for (std::size_t i = 0; i < ended; ++i)
            for (const char* ext : {"bmp", "json", "png"}) expected.push_back(numbered("p", i, "eig.") + ext);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(f.listing(), expected);
        EXPECT_EQ(std::count(c.out.begin(), c.out.end(), '\n'), std::ptrdiff_t(ended));
        EXPECT_EQ(c.err, "dezadari: stopped by a signal after " + std::to_string(ended) + " of 30 files\n");
    }
}

// ---------------------------------------------------------------- the summary table

TEST(Summary, TheReportLineHoldsTheSharesOfTheFirstThreeComponents) {
    FileResult r;
    r.file = "study/p 01.txt";
    r.ok = true;
    r.beats = 500;
    r.eigenvalues[0] = 5;
    r.eigenvalues[1] = 3;
    r.eigenvalues[2] = 1;
    // A component beyond the first three still counts in the total: 5 + 3 + 1 + 2 = 11, so pc1 is
    // 5 / 11 = 45.45 %. Summing just the three shown would give 55.56 %.
    r.eigenvalues[59] = 2;
    r.outputs = {"c/p 01eig.bmp", "c/p 01eig.png"};
    EXPECT_EQ(report_line(r), "study/p 01.txt\tbeats=500\tpc1=45.45\tpc2=27.27\tpc3=9.09\toutputs=c/p 01eig.bmp;c/p 01eig.png\n");
    // The total is 0 here, and a plain division 0 / 0 would give NaN rather than the 0.00
    // expected.
    r.eigenvalues = {};  // no variance at all: every share is 0
    r.outputs.clear();
    EXPECT_EQ(report_line(r), "study/p 01.txt\tbeats=500\tpc1=0.00\tpc2=0.00\tpc3=0.00\toutputs=\n");
    // One NaN makes the total NaN, so pc2 and pc3 lose their values as well, although their own
    // eigenvalues are 0.
    r.eigenvalues[0] = std::numeric_limits<float>::quiet_NaN();  // not finite: no share to show
    EXPECT_EQ(report_line(r), "study/p 01.txt\tbeats=500\tpc1=\tpc2=\tpc3=\toutputs=\n");
}

TEST(Summary, TheCommandLineWritesItThroughATemporaryFileAndReportsAMissingFolder) {
    Folder f;
    const std::string F = f.root.string();
    Captured c;
    const std::vector<std::string> args = {"dezadari", "--summary", F + "/s.csv", F + "/a.txt", F + "/bad.txt"};
    EXPECT_EQ(run_command_line(args, fake_process, c.io(), 2), 1);
    // The good row ends in a comma because its error field is empty; 87.50 is 50 + 25 + 12.5. In
    // the failed row the seven fields between status and error are empty.
    EXPECT_EQ(slurp(f.root / "s.csv"), "file,status,beats,pc1_percent,pc2_percent,pc3_percent,pc123_percent,solver_code,outputs,error\n" +
                                           F + "/a.txt,ok,1,50.00,25.00,12.50,87.50,0," + F + "/aeig.png,\n" + F +
                                           "/bad.txt,failed,,,,,,,,cannot write " + F + "/badeig.png: the data could not be written\n");

    // A folder that is not there is reported before any file is processed.
    Captured m;
    std::atomic<int> called{0};
    const auto count = [&](const InputFile& in, FileWork& work) {
        ++called;
        return fake_process(in, work);
    };
    EXPECT_EQ(run_command_line({"dezadari", "--summary", F + "/none/s.csv", F + "/a.txt"}, count, m.io(), 2), 1);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(m.err, "dezadari: " + F + "/none/s.csv: cannot be written: its folder " + F + "/none/: No such file or directory\n");
    EXPECT_EQ(run_command_line({"dezadari", "--html", F + "/none/i.html", F + "/a.txt"}, count, m.io(), 2), 1);
    EXPECT_EQ(called, 0);
    // Nor may the summary or the page take the place of a data file or an output.
    Captured clash;
    // The "/./" makes the two spellings differ, so comparing the texts alone would miss that they
    // name one file. Such a clash gives status 2, where the missing folder above gave 1.
    EXPECT_EQ(run_command_line({"dezadari", "--summary", F + "/./a.txt", F + "/a.txt"}, count, clash.io(), 2), 2);
    // beig.png is the chart planned for b.txt, so the clash is found from the planned outputs,
    // before any chart exists.
    EXPECT_EQ(run_command_line({"dezadari", "--html", F + "/beig.png", "--format", "png", F + "/a.txt", F + "/b.txt"},
                               count, clash.io(), 2),
              2);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(clash.err, "dezadari: the summary " + F + "/./a.txt would overwrite the input " + F + "/a.txt\n" +
                             "dezadari: the page " + F + "/beig.png would overwrite the output " + F +
                             "/beig.png of " + F + "/b.txt\n");
}

TEST(Summary, TheOverviewPageHasACardPerFileThatEndedAndLinksThePngCharts) {
    Folder f;
    const std::string F = f.root.string();
    Captured c;
    const std::vector<std::string> args = {"dezadari", "--html", F + "/site/index.html", "-o", F + "/site/charts",
                                           "--format", "bmp", F + "/a.txt", F + "/bad.txt", F + "/<b>&.txt"};
    // The test makes the page's folder itself, as a missing one is an error; the charts folder
    // below it is left for the run to make.
    fs::create_directory(f.root / "site");
    EXPECT_EQ(run_command_line(args, fake_process, c.io(), 2), 1);
    const std::string page = slurp(f.root / "site/index.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << page.substr(0, 80);
    EXPECT_NE(page.find("<img src=\"charts/aeig.png\""), std::string::npos) << "png added, relative to the page";
    EXPECT_EQ(page.find("<img src=\"charts/aeig.bmp\""), std::string::npos) << "the page shows the PNG, not the BMP";
    // The input's name holds characters with a meaning in HTML. They must appear escaped in the
    // page, while the chart files on disk keep them unchanged.
    EXPECT_NE(page.find("&lt;b&gt;&amp;"), std::string::npos);
    EXPECT_EQ(page.find("<b>&"), std::string::npos);
    EXPECT_NE(page.find("the data could not be written"), std::string::npos) << "the failed file's card";
    EXPECT_EQ(f.listing(), (std::vector<std::string>{"site", "site/charts", "site/charts/<b>&eig.bmp", "site/charts/<b>&eig.png",
                                                     "site/charts/aeig.bmp", "site/charts/aeig.png", "site/index.html"}));
}

TEST(Summary, TheOutputFolderIsMadeWithItsParents) {
    Folder f;
    const std::string F = f.root.string();
    Captured c;
    // This file has to exist, because the second run names it as the output folder.
    std::ofstream(f.root / "p.txt") << "x";
    EXPECT_EQ(run_command_line({"dezadari", "-o", F + "/x/y/charts", "--format", "png", F + "/p.txt"},
                               fake_process, c.io(), 2),
              0);
    EXPECT_EQ(c.out, F + "/p.txt\tbeats=1\tpc1=50.00\tpc2=25.00\tpc3=12.50\toutputs=" + F + "/x/y/charts/peig.png\n");
    EXPECT_TRUE(fs::is_regular_file(f.root / "x/y/charts/peig.png"));
    // A file where the folder should be: every file would fail, so none is tried.
    Captured e;
    EXPECT_EQ(run_command_line({"dezadari", "-o", F + "/p.txt", F + "/p.txt"}, fake_process, e.io(), 2), 1);
    // Just the start of the message is compared, so the wording of the cause after it is left
    // open.
    EXPECT_EQ(e.err.rfind("dezadari: " + F + "/p.txt: cannot make the output folder", 0), 0u) << e.err;
}

// A file that fails after its outputs were written leaves none of its own,
// but a FIFO it wrote into is no file of its own: it stays.
TEST(Batch, AFailedFilesOutputsGoButAFifoItWroteIntoStays) {
    Folder f;
    const BatchOptions o = options_for(f, {"late.txt"}, 1);
    const fs::path fifo = f.root / "lateeig.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader has it open, so the batch would hang without
    // this one. O_NONBLOCK lets the reader's own open return although there is no writer yet. It
    // stays open until run_batch has returned; the short path written fits into the pipe's buffer,
    // so nobody needs to read it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto process = [](const InputFile& in, FileWork& work) {
        FileOutcome out = fake_process(in, work);
        // The failure is declared after every output was written, so the removal has complete
        // files to deal with, unlike the failure inside fake_process.
        out.result.ok = false;
        out.result.error = "failed after its outputs";
        return out;
    };
    Captured c;
    const BatchResult r = run_batch(o, plan_inputs(o), process, c.io());
    ::close(reader);
    EXPECT_EQ(r.failed, 1u);
    // The BMP and the JSON, both regular files, are gone; the FIFO existed before the batch and
    // remains.
    EXPECT_EQ(f.listing(), std::vector<std::string>{"lateeig.png"});
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
