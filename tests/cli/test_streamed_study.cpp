// test_streamed_study.cpp - a study's summary, tables and page written as
// its files are reported: the same bytes as the texts made at once from all
// the outcomes (the page's one scree scale set by a file late in the batch),
// after a stop too, an older file replaced whole or, when nothing ran, kept;
// no temporary file left; a slow file holding back only a few others; and
// the plan of a large batch finding the conflicts that comparing every
// input with every earlier one finds, and each input reaching its work as
// planned.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch.h"
#include "batch_fixtures.h"
#include "cli.h"
#include "filework.h"

namespace {

namespace fs = std::filesystem;

using dztest::Captured;
using dztest::Folder;
using dztest::slurp;

// prefix, n and suffix as one name ("p", 3, ".txt": "p3.txt").
std::string numbered(const char* prefix, std::size_t n, const char* suffix) {
    std::string name = prefix;
    name += std::to_string(n);
    name += suffix;
    return name;
}

// A stand-in for the analysis with numbers of its own for each file: a
// file named "bad" fails, one named "keep" fails with its outputs kept,
// every seventh has a note, every fifth no scores; the last file has the
// largest first share of the study, so the page's scale is known only at
// the end. Each takes a time of its own, so that files end out of order.
FileOutcome study_process(const InputFile& in, FileWork&) {
    std::this_thread::sleep_for(std::chrono::microseconds(((in.index * 7919) % 11) * 200));
    FileOutcome o = dztest::path_outputs(in);
    FileResult& r = o.result;
    if (!r.ok) return o;
    if (in.path.find("bad") != std::string::npos) {
        r.ok = false;
        r.error = "cannot read line 3: 'x'";
        return o;
    }
    const int i = int(in.index);
    r.beats = 3 + i % 9;
    r.solver_code = i % 3;
    for (std::size_t k = 0; k < 60; ++k) {
        r.kept_channels[k] = std::int32_t(k + 1 + (k >= 24) + (k >= 30) + (k >= 36) + (k >= 42));
        r.eigenvalues[k] = float(std::exp(-double(k) * (0.3 + 0.01 * i)));
        for (std::size_t j = 0; j < 3; ++j) {
            r.loadings[j][k] = float(std::sin(double(k * 3 + j + 1) * 0.7 + i));
            r.map_values[j][k] = std::int16_t(std::trunc(double(r.loadings[j][k]) * 100.0));
        }
    }
    if (in.path.find("last") != std::string::npos) r.eigenvalues[0] = 400;
    if (i % 5 != 4) {
        for (std::size_t j = 0; j < 3; ++j) {
            r.scores[j].resize(std::size_t(r.beats));
            for (std::size_t b = 0; b < r.scores[j].size(); ++b)
                r.scores[j][b] = float(std::cos(double(b * 5 + j) * 0.3 + i) * 12.5);
        }
    }
    if (i % 7 == 3) r.note = "with 3 beats only 2 components vary";
    if (in.path.find("keep") != std::string::npos) {
        r.ok = false;
        r.error = "no variation between the beats";
        o.keep_outputs = true;
    }
    return o;
}

// What the batch makes of each input, as it does it (the name set, a
// failure's own outputs gone), made again one by one in the order given.
std::vector<FileOutcome> outcomes_of(const std::vector<std::string>& args, std::size_t count) {
    const CommandLine c = parse_command_line(args, 1);
    const std::vector<InputFile> inputs = plan_inputs(c.options);
    std::vector<FileOutcome> all;
    FileWork work;
    for (std::size_t i = 0; i < count; ++i) {
        FileOutcome o = study_process(inputs[i], work);
        o.result.file = inputs[i].path;
        if (!o.result.ok && !o.keep_outputs) o.result.outputs.clear();
        all.push_back(std::move(o));
    }
    return all;
}

// The page's stamp of the minute the batch began, as written.
std::string stamp_of(const std::string& page) {
    const std::size_t at = page.find("generated ");
    const std::size_t end = page.find(" &#183; dezadari", at);
    if (at == std::string::npos || end == std::string::npos) return "";
    return page.substr(at + 10, end - at - 10);
}

struct Study {
    Folder f;
    std::vector<std::string> args;
    std::size_t files = 0;

    explicit Study(unsigned jobs, std::size_t n) : files(n) {
        const std::string F = f.root.string();
        fs::create_directory(f.root / "charts");
        args = {"dezadari", "-j", std::to_string(jobs), "-o", F + "/charts", "--format", "png,svg", "--json",
                "--summary", F + "/summary.csv", "--loadings", F + "/loadings.csv", "--scores", F + "/scores.csv",
                "--html", F + "/index.html"};
        for (std::size_t i = 0; i < n; ++i) {
            std::string name = numbered(i == 4 ? "/bad" : i == 9 ? "/keep" : "/p", i, ".txt");
            if (i + 1 == n) name = "/last.txt";
            args.push_back(F + name);
        }
    }

    // The four texts the batch wrote equal those made at once from the
    // first `ended` outcomes.
    void expect_whole(std::size_t ended) const {
        const std::vector<FileOutcome> all = outcomes_of(args, ended);
        EXPECT_EQ(slurp(f.root / "summary.csv"), summary_table(all));
        EXPECT_EQ(slurp(f.root / "loadings.csv"), loadings_table(all));
        EXPECT_EQ(slurp(f.root / "scores.csv"), scores_table(all));
        const std::string page = slurp(f.root / "index.html");
        EXPECT_EQ(page, overview_page(all, (f.root / "index.html").string(), "png", stamp_of(page),
                                      "as the solver gives them"));
    }

    // No temporary file is left anywhere in the study's folder.
    void expect_no_temporary() const {
        for (const std::string& name : f.listing()) EXPECT_EQ(name.find(".dezadari."), std::string::npos) << name;
    }
};

TEST(StreamedStudy, TablesAndPageAreTheTextsOfAllTheOutcomesAtAnyJobs) {
    for (const unsigned jobs : {1u, 6u}) {
        SCOPED_TRACE(jobs);
        Study s(jobs, 40);
        // Older files of those names are replaced whole.
        for (const char* name : {"summary.csv", "loadings.csv", "scores.csv", "index.html"})
            std::ofstream(s.f.root / name) << std::string(100000, 'x');
        Captured c;
        EXPECT_EQ(run_command_line(s.args, study_process, c.io(), 4), 1);
        s.expect_whole(s.files);
        const std::string page = slurp(s.f.root / "index.html");
        EXPECT_NE(page.find("0 to 100 % of the total"), std::string::npos) << "the last file sets the scale";
        s.expect_no_temporary();
    }
}

TEST(StreamedStudy, OnStandardOutputEachIsTheSameText) {
    Study s(4, 25);
    const std::vector<FileOutcome> all = outcomes_of(s.args, s.files);
    const struct {
        const char* option;
        std::string expected;
    } cases[] = {
        {"--summary", summary_table(all)},
        {"--loadings", loadings_table(all)},
        {"--scores", scores_table(all)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.option);
        std::vector<std::string> args = s.args;
        const auto at = std::find(args.begin(), args.end(), k.option);
        ASSERT_NE(at, args.end());
        *(at + 1) = "-";
        Captured c;
        EXPECT_EQ(run_command_line(args, study_process, c.io(), 4), 1);
        EXPECT_EQ(c.out, k.expected);
    }
    std::vector<std::string> args = s.args;
    *(std::find(args.begin(), args.end(), "--html") + 1) = "-";
    Captured c;
    EXPECT_EQ(run_command_line(args, study_process, c.io(), 4), 1);
    EXPECT_EQ(c.out, overview_page(all, "", "png", stamp_of(c.out), "as the solver gives them"));
    s.expect_no_temporary();
}

TEST(StreamedStudy, AfterAStopTheFilesThatEndedWhole) {
    for (const unsigned jobs : {1u, 5u}) {
        SCOPED_TRACE(jobs);
        Study s(jobs, 60);
        std::atomic<int> stop{0};
        const auto process = [&](const InputFile& in, FileWork& work) {
            if (in.index == 12) stop = 2;
            return study_process(in, work);
        };
        Captured c;
        BatchIO io = c.io();
        io.stop = [&] { return stop.load(); };
        EXPECT_EQ(run_command_line(s.args, process, io, 4), 130);
        const std::string summary = slurp(s.f.root / "summary.csv");
        const std::size_t ended = std::size_t(std::count(summary.begin(), summary.end(), '\n')) - 1;
        EXPECT_GE(ended, 13u);
        EXPECT_LT(ended, s.files);
        s.expect_whole(ended);
        s.expect_no_temporary();
    }
}

TEST(StreamedStudy, WhenNothingRunsTheOlderFilesStay) {
    Study s(3, 10);
    for (const char* name : {"summary.csv", "loadings.csv", "scores.csv", "index.html"})
        std::ofstream(s.f.root / name) << "older " << name;
    Captured c;
    BatchIO io = c.io();
    io.start_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_EQ(run_command_line(s.args, study_process, io, 4), 1);
    for (const char* name : {"summary.csv", "loadings.csv", "scores.csv", "index.html"})
        EXPECT_EQ(slurp(s.f.root / name), std::string("older ") + name);
    s.expect_no_temporary();
}

TEST(StreamedStudy, ATableThatCannotBeReplacedKeepsItsOlderFileAndTheOthersAreWritten) {
    Study s(3, 12);
    std::ofstream(s.f.root / "loadings.csv") << "older";
    fs::permissions(s.f.root / "loadings.csv", fs::perms::owner_read);
    Captured c;
    EXPECT_EQ(run_command_line(s.args, study_process, c.io(), 4), 1);
    EXPECT_EQ(slurp(s.f.root / "loadings.csv"), "older");
    EXPECT_NE(c.err.find("dezadari: " + (s.f.root / "loadings.csv").string() + ": permission denied\n"),
              std::string::npos)
        << c.err;
    const std::vector<FileOutcome> all = outcomes_of(s.args, s.files);
    EXPECT_EQ(slurp(s.f.root / "summary.csv"), summary_table(all));
    EXPECT_EQ(slurp(s.f.root / "scores.csv"), scores_table(all));
    s.expect_no_temporary();
}

// While the first file is held, the workers start only the few files after
// it that the batch may hold back: the others wait for it to be reported.
TEST(StreamedStudy, ASlowFileHoldsBackOnlyAFewOthers) {
    Folder f;
    constexpr unsigned jobs = 4;
    constexpr std::size_t ahead = 4 * jobs + 4;
    std::vector<std::string> args = {"dezadari", "-j", std::to_string(jobs), "--summary",
                                     (f.root / "s.csv").string()};
    for (std::size_t i = 0; i < 200; ++i) args.push_back((f.root / numbered("p", i, ".txt")).string());
    std::atomic<std::size_t> started{0}, highest{0};
    const auto process = [&](const InputFile& in, FileWork& work) {
        ++started;
        std::size_t seen = highest.load();
        while (in.index > seen && !highest.compare_exchange_weak(seen, in.index)) {
        }
        if (in.index == 0) {
            // Until every file the batch may start meanwhile has started, and a little longer.
            while (started < ahead) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(highest.load(), ahead - 1);
        }
        return study_process(in, work);
    };
    Captured c;
    EXPECT_EQ(run_command_line(args, process, c.io(), jobs), 0);
    EXPECT_EQ(started.load(), 200u);
}

// ---------------------------------------------------------------- the plan

// The conflicts of a large batch of tricky names are those of the rule
// that compares each input with every one before it: the same folder (the
// file system's, through "./", "x/..", a link) and the same stem.
TEST(PlanAtScale, ConflictsAreThoseOfComparingEveryEarlierInput) {
    Folder f;
    fs::create_directories(f.root / "d/e");
    fs::create_directory_symlink(f.root / "d", f.root / "link");
    const std::string F = f.root.string();
    const std::vector<std::string> spellings = {F + "/d/", F + "/./d/", F + "/d/e/../", F + "/link/", F + "/d/e/",
                                                F + "/link/e/", F + "/new/", F + "/new/./", F + "/d//"};
    const std::vector<std::string> names = {"a.txt", "a.TXT", "A.txt", "a", "a.txt.txt", "b.txt", "b.Txt", "c"};
    BatchOptions o;
    o.formats = {OutputKind::PNG};
    o.json = true;
    for (std::size_t n = 0; n < 1500; ++n) {
        // Every spelling and name in turn, with a stem of its own every so often.
        const std::string& folder = spellings[n % spellings.size()];
        std::string name = names[(n / spellings.size()) % names.size()];
        if (n % 5 == 0) name = numbered("s", n % 97, name.c_str());
        o.files.push_back(folder + name);
    }
    const std::vector<InputFile> planned = plan_inputs(o);
    ASSERT_EQ(planned.size(), o.files.size());

    std::vector<std::string> where(o.files.size());
    for (std::size_t i = 0; i < o.files.size(); ++i)
        where[i] = real_folder(fs::path(output_folder(o.files[i], ""))).string() + "|" + file_stem(o.files[i]);
    std::size_t conflicts = 0;
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        std::string expected;
        for (std::size_t j = 0; j < i && expected.empty(); ++j) {
            if (where[j] == where[i])
                expected = "its output " + planned[i].outputs.front().path + " would overwrite that of " + o.files[j];
        }
        EXPECT_EQ(planned[i].conflict, expected) << o.files[i];
        conflicts += !expected.empty();
    }
    EXPECT_GT(conflicts, 1000u);
    EXPECT_LT(conflicts, o.files.size());
}

// The command line keeps of each input only its FILE and its conflict while
// the batch runs and forms the rest again for the worker that takes it: each
// input reaches its work just as planned (its index, names, title, outputs
// and the signs), and each refused one is refused for its own reason, in the
// order given, among hundreds where a conflict comes every so often.
TEST(PlanAtScale, TheCommandLineHandsEachInputToItsWorkAsPlanned) {
    Folder f;
    const std::string F = f.root.string();
    std::vector<std::string> args = {"dezadari", "-j", "4", "-o", F + "/charts", "--format", "png", "--json",
                                     "--align-signs"};
    for (std::size_t n = 0; n < 400; ++n) {
        if (n % 13 == 12) args.push_back(F + "/./" + numbered("p", n - 6, ".txt"));  // an earlier one again
        else if (n == 200) args.push_back(F + "/.txt");                                 // no stem
        else args.push_back(F + "/" + numbered("p", n, ".txt"));
    }
    const CommandLine parsed = parse_command_line(args, 4);
    const std::vector<InputFile> planned = plan_inputs(parsed.options);
    ASSERT_EQ(planned.size(), 400u);

    std::mutex m;
    std::vector<std::vector<InputFile>> seen(planned.size());
    const ProcessFile record = [&](const InputFile& in, FileWork&) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (in.index < seen.size()) seen[in.index].push_back(in);
        }
        return dztest::path_outputs(in);
    };
    Captured c;
    EXPECT_EQ(run_command_line(args, record, c.io(), 4), 1);

    std::string refusals;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const InputFile& want = planned[i];
        SCOPED_TRACE(want.path);
        if (!want.conflict.empty()) {
            refusals += "dezadari: " + want.path + ": " + want.conflict + "\n";
            ++refused;
            EXPECT_TRUE(seen[i].empty());
            continue;
        }
        ASSERT_EQ(seen[i].size(), 1u);
        const InputFile& got = seen[i].front();
        EXPECT_EQ(got.index, i);
        EXPECT_EQ(got.path, want.path);
        EXPECT_EQ(got.stem, want.stem);
        EXPECT_EQ(got.title, want.title);
        EXPECT_TRUE(got.conflict.empty());
        EXPECT_EQ(got.signs, SignRule::LARGEST);
        ASSERT_EQ(got.outputs.size(), want.outputs.size());
        for (std::size_t k = 0; k < want.outputs.size(); ++k) {
            EXPECT_EQ(got.outputs[k].kind, want.outputs[k].kind);
            EXPECT_EQ(got.outputs[k].path, want.outputs[k].path);
        }
    }
    EXPECT_EQ(refused, 400u / 13 + 1);
    EXPECT_EQ(c.err, refusals);
}

// Among the outputs of a large batch, most not there yet, the one file
// that leads to an input or to another output is found, whatever leads
// there: a hard link, a symbolic link to a file or to one not made yet, a
// folder not made yet.
TEST(PlanAtScale, TheOneOverwriteAmongThousandsIsFound) {
    const struct {
        const char* name;
        std::vector<std::string> links;  // "link=target", in the study's folder
        const char* out;                 // -o (made when it holds a link)
        const char* page;                // --html, or ""
        const char* clash;               // F is the folder
    } cases[] = {
        {"nothing", {}, "out", "", ""},
        {"a hard link to an input", {"out/p1500eig.png=in/p3.txt"}, "out", "",
         "the output F/out/p1500eig.png of F/in/p1500.txt would overwrite the input F/in/p3.txt"},
        {"a link to an input", {"out/p1999eig.json~in/p0.txt"}, "out", "",
         "the output F/out/p1999eig.json of F/in/p1999.txt would overwrite the input F/in/p0.txt"},
        {"a link to an output not made yet", {"out/p1200eig.png~p1100eig.json"}, "out", "",
         "the output F/out/p1200eig.png of F/in/p1200.txt would overwrite the output F/out/p1100eig.json of "
         "F/in/p1100.txt"},
        {"a folder not made yet", {}, "new/deeper", "F/new/./deeper/p7eig.json",
         "the page F/new/./deeper/p7eig.json would overwrite the output F/new/deeper/p7eig.json of F/in/p7.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        const std::string F = f.root.string();
        const auto named = [&](std::string text) {
            for (std::size_t at; (at = text.find('F')) != std::string::npos && (at == 0 || text[at - 1] == ' ');)
                text.replace(at, 1, F);
            return text;
        };
        fs::create_directories(f.root / "in");
        BatchOptions o;
        o.formats = {OutputKind::PNG};
        o.json = true;
        o.output_dir = F + "/" + c.out;
        if (*c.page) o.html = named(c.page);
        for (std::size_t i = 0; i < 2000; ++i) {
            o.files.push_back(F + numbered("/in/p", i, ".txt"));
            std::ofstream(o.files.back()) << "x";
        }
        for (const std::string& link : c.links) {
            fs::create_directories(f.root / c.out);
            const std::size_t hard = link.find('='), soft = link.find('~');
            if (hard != std::string::npos)
                fs::create_hard_link(f.root / link.substr(hard + 1), f.root / link.substr(0, hard));
            else
                fs::create_symlink(soft + 1 < link.size() && link[soft + 1] == 'p' ? fs::path(link.substr(soft + 1))
                                                                                   : f.root / link.substr(soft + 1),
                                   f.root / link.substr(0, soft));
        }
        EXPECT_EQ(overwritten_file(o, plan_inputs(o)), named(c.clash));
    }
}

// Keys whose hashes meet are still told apart by the keys themselves.
TEST(PlanAtScale, TheClaimTableComparesTheKeysWhereTheHashesMeet) {
    struct SameHash {
        std::size_t operator()(const std::string&) const { return 7; }
    };
    const std::vector<std::string> keys = {"#1:2/a", "#1:2/b", "#1:3/a", "?/x/a", "#1:2/a", "?/x/a", "#1:2/A"};
    detail::ClaimTable<std::size_t, SameHash> table([&](const std::size_t& i) { return keys[i]; }, 4);
    std::vector<long> first;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t* c = table.claim(keys[i], i);
        first.push_back(c ? long(*c) : -1);
    }
    EXPECT_EQ(first, (std::vector<long>{-1, -1, -1, -1, 0, 3, -1}));
}

}  // namespace
