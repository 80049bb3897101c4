// test_e2e_batch.cpp - the built program with files on its command line:
// the numbers of its JSON against its own transcript and against LAPACK, the
// transcript against the dialogue's, the PNG against the BMP and the SVG
// through independent tools (ImageMagick, xmllint), failures and duplicates
// in the middle of a batch, a batch stopped by a real signal, and the
// overview page in a real browser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "json_schema.h"
#include "program_run.h"

extern "C" void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w,
                       float* work, const int* lwork, int* info, std::size_t, std::size_t);

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path FIXTURES = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures";
const fs::path SAMPLE = fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt";

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-batch") {}
};

// The program with args, its working folder the drive's data folder.
dztest::RunResult run_with(const Drive& d, std::vector<std::string> args, dztest::RunOptions o = {}) {
    args.insert(args.begin(), DZ_PROGRAM);
    o.cwd = d.map();
    return dztest::run(args, "", d.root, o);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using dztest::shell;

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The dialogue's console lines of a fixture from its "reading a file" line
// on, the echo line naming path instead of the drive's name.
std::string dialogue_lines_for(const std::string& fixture, const std::string& path) {
    const std::vector<std::string> lines = lines_of(dztest::slurp(FIXTURES / (fixture + ".stdout")));
    std::string text;
    bool on = false;
    for (const std::string& l : lines) {
        if (l.rfind(" reading a file  :", 0) == 0) {
            on = true;
            text += " reading a file  :" + path + "\n";
            continue;
        }
        if (on) text += l + "\n";
    }
    return text;
}

// Each name in the folder, sorted; temporary files show as themselves.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool any_temporary(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) return true;
    }
    return false;
}

// An AT data file read independently of the program: the first line's
// leading number is the beat count, then each beat is its number and 64
// values. Good enough for the fixtures (plain numbers, no slashes).
struct AtData {
    int beats = 0;
    std::vector<std::array<double, 64>> rows;
};
AtData read_at(const fs::path& p) {
    std::istringstream in(dztest::slurp(p));
    AtData d;
    std::string first;
    std::getline(in, first);
    d.beats = std::stoi(first);
    for (int b = 0; b < d.beats; ++b) {
        int number = 0;
        in >> number;
        std::array<double, 64> row{};
        for (double& v : row) in >> v;
        d.rows.push_back(row);
    }
    return d;
}

// ---------------------------------------------------------------- the numbers

// The JSON of a file, read back: its keys, its map values against the maps
// the transcript prints, its loadings against its map values, its means,
// variances and eigenvalues against a computation of this test's own (the
// covariance in double, the eigenvalues by LAPACK).
TEST(BatchProgram, JsonAgreesWithTheTranscriptAndWithLapack) {
    for (const fs::path& data : {SAMPLE, FIXTURES / "abc.txt"}) {
        SCOPED_TRACE(data.string());
        Drive d;
        fs::copy_file(data, d.map() / data.filename());
        const std::string name = data.filename().string();
        const dztest::RunResult r = run_with(d, {"--json", "--transcript", name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string stem = data.stem().string();
        const json j = json::parse(dztest::slurp(d.map() / (stem + "eig.json")));

        std::vector<std::string> keys;
        for (const auto& [k, v] : j.items()) keys.push_back(k);
        const std::vector<std::string> want = {"file", "beats", "kept_channels", "channel_means", "channel_variances",
                                               "eigenvalues", "explained_variance", "solver_code", "loadings",
                                               "map_values", "version", "signs", "scores"};
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), std::set<std::string>(want.begin(), want.end()));
        EXPECT_EQ(j["file"], name);
        EXPECT_EQ(j["solver_code"], 0);
        EXPECT_TRUE(dztest::validate_result_json((d.map() / (stem + "eig.json")).string()));
        const std::string version = run_with(d, {"--version"}).out;
        EXPECT_EQ(j["version"], version.substr(0, version.find('\n')));

        // The three maps the transcript prints: after each caption, 11 rows
        // of 6 values, node (IX, IY) holding kept channel 6*(IX-1)+IY, the
        // eleventh row repeating the first.
        const std::vector<std::string> lines = lines_of(r.out);
        const char* captions[] = {" first eigen", " second eigen", " third eigen"};
        for (int K = 0; K < 3; ++K) {
            const auto at = std::find(lines.begin(), lines.end(), captions[K]);
            ASSERT_NE(at, lines.end()) << captions[K];
            for (int row = 0; row < 11; ++row) {
                std::istringstream values(*(at + 1 + row));
                for (int col = 0; col < 6; ++col) {
                    int v = 0;
                    ASSERT_TRUE(values >> v) << *(at + 1 + row);
                    EXPECT_EQ(j["map_values"][K][(row % 10) * 6 + col].get<int>(), v)
                        << "component " << K + 1 << " row " << row << " column " << col;
                }
            }
        }
        for (int K = 0; K < 3; ++K) {
            for (int k = 0; k < 60; ++k) {
                const float fl = j["loadings"][K][k].get<float>();
                EXPECT_EQ(j["map_values"][K][k].get<int>(), int(float(double(fl) * 100.0)))
                    << "component " << K + 1 << " channel " << k;
            }
        }

        // The test's own covariance of the kept channels, divisor the beat count.
        const AtData at = read_at(data);
        ASSERT_EQ(j["beats"], at.beats);
        std::vector<int> kept;
        for (const auto& c : j["kept_channels"]) kept.push_back(c.get<int>());
        ASSERT_EQ(kept.size(), 60u);
        EXPECT_EQ(std::set<int>(kept.begin(), kept.end()).size(), 60u);
        std::vector<double> mean(60, 0.0), cov(60 * 60, 0.0);
        for (const auto& row : at.rows) {
            for (int k = 0; k < 60; ++k) mean[std::size_t(k)] += row[std::size_t(kept[std::size_t(k)] - 1)];
        }
        for (double& m : mean) m /= at.beats;
        for (const auto& row : at.rows) {
            for (int a = 0; a < 60; ++a) {
                for (int b = 0; b < 60; ++b)
                    cov[std::size_t(a * 60 + b)] += (row[std::size_t(kept[std::size_t(a)] - 1)] - mean[std::size_t(a)]) *
                                                    (row[std::size_t(kept[std::size_t(b)] - 1)] - mean[std::size_t(b)]);
            }
        }
        for (double& c : cov) c /= at.beats;
        for (std::size_t k = 0; k < 60; ++k) {
            EXPECT_NEAR(j["channel_means"][k].get<double>(), mean[k], 1e-5 * std::fabs(mean[k]) + 1e-6) << k;
            EXPECT_NEAR(j["channel_variances"][k].get<double>(), cov[k * 61], 1e-4 * cov[k * 61] + 1e-6) << k;
        }
        std::vector<float> a(cov.begin(), cov.end()), w(60), work(1);
        int n = 60, info = 0, lwork = -1;
        ssyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
        lwork = int(work[0]);
        work.resize(std::size_t(lwork));
        ssyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
        ASSERT_EQ(info, 0);
        double total = 0;
        for (const float x : w) total += x;
        const double bound = 60 * 8 * 1.2e-7 * double(w[59]);  // n ulp of the largest
        double shares = 0;
        for (std::size_t k = 0; k < 60; ++k) {
            EXPECT_NEAR(j["eigenvalues"][k].get<double>(), w[59 - k], bound) << "eigenvalue " << k + 1;
            EXPECT_NEAR(j["explained_variance"][k].get<double>(), w[59 - k] / total, 1e-5) << k;
            shares += j["explained_variance"][k].get<double>();
        }
        EXPECT_NEAR(shares, 1.0, 1e-12);
    }
}

// ---------------------------------------------------------------- the transcript

// --transcript is the dialogue's lines of each file, whole and in the order
// given, whether one file runs at a time or eight.
TEST(BatchProgram, TranscriptIsTheDialoguesLinesAtOneAndEightJobs) {
    Drive d;
    fs::create_directories(d.map() / "study");
    std::vector<std::string> args = {"--transcript", "-o", "charts"};
    std::string want;
    for (int i = 0; i < 12; ++i) {
        const bool big = i % 3 != 1;
        const std::string path = "study/f" + std::to_string(i) + (big ? "s.txt" : "a.TXT");
        fs::copy_file(big ? SAMPLE : FIXTURES / "abc.txt", d.map() / path);
        args.push_back(path);
        want += dialogue_lines_for(big ? "sample500" : "abc", path);
    }
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        std::vector<std::string> a = args;
        a.insert(a.begin(), {"-j", jobs});
        const dztest::RunResult r = run_with(d, a);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(names_in(d.map() / "charts").size(), 12u);
    }
}

// ---------------------------------------------------------------- the charts

// The BMP is the dialogue's bitmap byte for byte; the PNG has its pixels, as
// ImageMagick reads both; the SVG is well-formed and renders at the chart's size.
TEST(BatchProgram, ChartsInEveryFormatAgreeWithTheDialoguesBitmap) {
    Drive d;
    // A stem of at most 7 characters: the title is the dialogue's.
    fs::copy_file(SAMPLE, d.map() / "sample.txt");
    const dztest::RunResult dialogue = dztest::run_program(d, "sample\n");
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;
    fs::rename(d.map() / "sampleeig.bmp", d.root / "dialogue.bmp");

    const dztest::RunResult r = run_with(d, {"--format", "png,bmp,svg", "-o", "out", "sample.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path out = d.map() / "out";
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"sampleeig.bmp", "sampleeig.png", "sampleeig.svg"}));
    EXPECT_EQ(r.out, "sample.txt\tbeats=500\tpc1=65.40\tpc2=24.46\tpc3=7.28\toutputs=out/sampleeig.png;"
                     "out/sampleeig.bmp;out/sampleeig.svg\n");
    EXPECT_TRUE(dztest::slurp(out / "sampleeig.bmp") == dztest::slurp(d.root / "dialogue.bmp"));

    int status = -1;
    const std::string size = shell("identify -format '%w %h' " + quoted((out / "sampleeig.png").string()), &status);
    ASSERT_EQ(status, 0) << "ImageMagick's identify is missing";
    EXPECT_EQ(size, "991 621");
    const std::string bmp_pixels = shell("convert " + quoted((out / "sampleeig.bmp").string()) + " rgb:-");
    const std::string png_pixels = shell("convert " + quoted((out / "sampleeig.png").string()) + " rgb:-");
    EXPECT_EQ(bmp_pixels.size(), 991u * 621u * 3u);
    EXPECT_TRUE(bmp_pixels == png_pixels) << "the PNG's pixels differ from the BMP's";

    shell("xmllint --noout " + quoted((out / "sampleeig.svg").string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "xmllint finds the SVG malformed";
    const fs::path rendered = d.root / "rendered.png";
    shell("rsvg-convert -o " + quoted(rendered.string()) + " " + quoted((out / "sampleeig.svg").string()), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shell("identify -format '%w %h' " + quoted(rendered.string())), "991 621");
}

// ---------------------------------------------------------------- failures

// A damaged file and a folder among good files: each failure is one line on
// standard error, leaves nothing, and the files around it are complete.
TEST(BatchProgram, FailuresInTheMiddleLeaveTheOthersComplete) {
    Drive d;
    fs::copy_file(SAMPLE, d.map() / "a.txt");
    std::string damaged = dztest::slurp(FIXTURES / "abc.txt");
    damaged.replace(damaged.find(" 63 "), 4, " 6x ");
    std::ofstream(d.map() / "bad.txt") << damaged;
    fs::create_directories(d.map() / "folder.txt");
    fs::copy_file(FIXTURES / "abc.txt", d.map() / "z.txt");

    const dztest::RunResult r = run_with(
        d, {"-j", "4", "--json", "--format", "bmp,png", "--summary", "s.csv", "a.txt", "bad.txt", "folder.txt",
            "missing.txt", "z.txt"});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;
    EXPECT_EQ(err[0], "dezadari: bad.txt: list-directed I/O syntax error, line 3: '6x'");
    EXPECT_EQ(err[1], "dezadari: folder.txt: is a folder, not a data file");
    EXPECT_EQ(err[2], "dezadari: missing.txt: file not found");
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0].rfind("a.txt\tbeats=500\t", 0), 0u);
    EXPECT_EQ(out[1].rfind("z.txt\tbeats=16\t", 0), 0u);
    EXPECT_EQ(names_in(d.map()), (std::vector<std::string>{"a.txt", "aeig.bmp", "aeig.json", "aeig.png", "bad.txt",
                                                           "folder.txt", "s.csv", "z.txt", "zeig.bmp", "zeig.json",
                                                           "zeig.png"}));
    const std::vector<std::string> rows = lines_of(dztest::slurp(d.map() / "s.csv"));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], "a.txt,ok,500,65.40,24.46,7.28,97.14,0,aeig.bmp;aeig.png;aeig.json,");
    EXPECT_EQ(rows[2], "bad.txt,failed,,,,,,,,\"list-directed I/O syntax error, line 3: '6x'\"");
    EXPECT_EQ(rows[3], "folder.txt,failed,,,,,,,,\"is a folder, not a data file\"");
    EXPECT_EQ(rows[4], "missing.txt,failed,,,,,,,,file not found");
    EXPECT_EQ(rows[5].rfind("z.txt,ok,16,", 0), 0u) << rows[5];
}

// A note on a file's results comes after its report, as "dezadari: FILE:
// NOTE"; the overflow note fails the file but, as in the dialogue, its
// charts stay, and its summary row lists them.
TEST(BatchProgram, NotesAreToldAndAnOverflowFailsTheFileKeepingItsCharts) {
    Drive d;
    const auto put = [&](const std::string& name, int na, long long (*value)(int, int)) {
        std::ofstream f(d.map() / name, std::ios::binary);
        f << na << "\n";
        for (int I = 1; I <= na; ++I) {
            f << I << "\n";
            for (int J = 1; J <= 64; ++J) f << value(I, J) << (J % 8 == 0 ? "\n" : " ");
        }
    };
    put("flat.txt", 20, [](int, int) { return 7LL; });
    put("huge.txt", 20, [](int I, int J) { return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J; });
    put("fine.txt", 20, [](int I, int J) { return 100LL + (I * J) % 17 + J; });
    const dztest::RunResult r =
        run_with(d, {"-j", "3", "--json", "--summary", "s.csv", "flat.txt", "huge.txt", "fine.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dezadari: flat.txt: no variation between the beats: every loading is 0\n"
                     "dezadari: huge.txt: the eigen solution overflowed single precision (result code 0): the maps "
                     "are not meaningful\n");
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0], "flat.txt\tbeats=20\tpc1=0.00\tpc2=0.00\tpc3=0.00\toutputs=flateig.png;flateig.json");
    EXPECT_EQ(out[1].rfind("fine.txt\tbeats=20\t", 0), 0u);
    EXPECT_EQ(names_in(d.map()), (std::vector<std::string>{"fine.txt", "fineeig.json", "fineeig.png", "flat.txt",
                                                           "flateig.json", "flateig.png", "huge.txt", "hugeeig.json",
                                                           "hugeeig.png", "s.csv"}));
    const std::vector<std::string> rows = lines_of(dztest::slurp(d.map() / "s.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], "flat.txt,ok,20,0.00,0.00,0.00,0.00,0,flateig.png;flateig.json,");
    EXPECT_EQ(rows[2], "huge.txt,failed,20,,,,,0,hugeeig.png;hugeeig.json,the eigen solution overflowed single "
                       "precision (result code 0): the maps are not meaningful");
}

// Two inputs whose outputs have the same names: the later one fails and the
// earlier one's outputs are its own.
TEST(BatchProgram, DuplicateOutputNamesFailTheLaterInput) {
    Drive d;
    fs::create_directories(d.map() / "x");
    fs::create_directories(d.map() / "y");
    fs::copy_file(SAMPLE, d.map() / "x" / "p.txt");
    fs::copy_file(FIXTURES / "abc.txt", d.map() / "y" / "P.TXT");
    fs::copy_file(FIXTURES / "abc.txt", d.map() / "y" / "p.txt");
    const dztest::RunResult r = run_with(d, {"-o", "out", "x/p.txt", "y/P.TXT", "y/p.txt", "./x/../x/p.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dezadari: y/p.txt: its output out/peig.png would overwrite that of x/p.txt\n"
                     "dezadari: ./x/../x/p.txt: its output out/peig.png would overwrite that of x/p.txt\n");
    EXPECT_EQ(names_in(d.map() / "out"), (std::vector<std::string>{"Peig.png", "peig.png"}));
    const std::string beats = lines_of(r.out).at(0).substr(0, 20);
    EXPECT_EQ(beats, "x/p.txt\tbeats=500\tpc");
}

// ---------------------------------------------------------------- a stop

// "f" and i (appended, not added: GCC 12 warns falsely of overlapping
// copies on a short literal plus a string).
std::string numbered(std::size_t i) {
    std::string s = "f";
    s.append(std::to_string(i));
    return s;
}
std::string numbered(int i) { return numbered(std::size_t(i)); }

// Files f0.txt to fN-1.txt in the data folder, each the bundled sample (hard
// links of one copy), their names added to args.
void add_sample_copies(const Drive& d, int n, std::vector<std::string>& args) {
    fs::copy_file(SAMPLE, d.map() / "f0.txt");
    for (int i = 0; i < n; ++i) {
        const std::string name = numbered(i) + ".txt";
        if (i > 0) fs::create_hard_link(d.map() / "f0.txt", d.map() / name);
        args.push_back(name);
    }
}

// A batch stopped by SIGTERM, SIGINT or SIGHUP (the terminal or session
// closed) once some files are done: no new file starts, no temporary file
// stays, the summary holds the rows of the files that ended (the first ones
// given, each complete), the status is 128 + the signal.
TEST(BatchProgram, ASignalStopsTheBatchCleanly) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Drive d;
        constexpr int kFiles = 300;
        std::vector<std::string> args = {"-j", "2", "--format", "bmp,png", "--summary", "s.csv", "-o", "out"};
        add_sample_copies(d, kFiles, args);
        dztest::RunOptions o;
        o.signal = sig;
        const fs::path out_file = d.root / "stdout.txt";
        o.signal_when = [&] {
            struct stat st {};
            return ::stat(out_file.c_str(), &st) == 0 && st.st_size > 1000;  // some reports are out
        };
        const dztest::RunResult r = run_with(d, args, o);
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        const std::vector<std::string> reports = lines_of(r.out);
        ASSERT_GT(reports.size(), 2u);
        ASSERT_LT(reports.size(), std::size_t(kFiles)) << "the batch ended before the signal";
        EXPECT_NE(r.err.find("dezadari: stopped by a signal after " + std::to_string(reports.size()) + " of 300 files"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(any_temporary(d.map()));
        const std::vector<std::string> rows = lines_of(dztest::slurp(d.map() / "s.csv"));
        ASSERT_EQ(rows.size(), reports.size() + 1);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const std::string name = numbered(i);
            EXPECT_EQ(rows[i + 1], name + ".txt,ok,500,65.40,24.46,7.28,97.14,0,out/" + name + "eig.bmp;out/" + name +
                                       "eig.png,");
        }
        EXPECT_EQ(names_in(d.map() / "out").size(), 2 * reports.size());
    }
}

// A batch started with SIGHUP ignored (nohup) keeps it ignored: a hangup in
// the middle changes nothing, every file is done.
TEST(BatchProgram, AHangupIgnoredAtStartStaysIgnored) {
    if (::access("/usr/bin/nohup", X_OK) != 0) GTEST_SKIP() << "/usr/bin/nohup is missing (coreutils)";
    Drive d;
    constexpr int kFiles = 60;
    std::vector<std::string> args = {"/usr/bin/nohup", DZ_PROGRAM, "-j", "2", "--summary", "s.csv", "-o", "out"};
    add_sample_copies(d, kFiles, args);
    dztest::RunOptions o;
    o.cwd = d.map();
    o.signal = SIGHUP;
    const fs::path out_file = d.root / "stdout.txt";
    o.signal_when = [&] {
        struct stat st {};
        return ::stat(out_file.c_str(), &st) == 0 && st.st_size > 500;  // the program runs (nohup has gone)
    };
    const dztest::RunResult r = dztest::run(args, "", d.root, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines_of(r.out).size(), std::size_t(kFiles));
    EXPECT_EQ(lines_of(dztest::slurp(d.map() / "s.csv")).size(), std::size_t(kFiles + 1));
}

// ---------------------------------------------------------------- the page

// The overview page of a small batch in headless Chromium, opened from the
// file system with no network: a card per input, every chart image loaded
// at the chart's size, the failed card showing its message.
TEST(BatchProgram, OverviewPageLoadsEveryChartInABrowser) {
    std::string chromium;
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(p, X_OK) == 0) chromium = p;
    if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (scripts/install-deps installs it)";
    Drive d;
    fs::copy_file(SAMPLE, d.map() / "sample500.txt");
    fs::copy_file(FIXTURES / "abc.txt", d.map() / "abc.txt");
    std::ofstream(d.map() / "<b>&.txt") << "3\n1 2 x\n";
    for (const std::string format : {"png", "svg"}) {
        SCOPED_TRACE(format);
        const dztest::RunResult r = run_with(d, {"--format", format, "--json", "-o", "site/charts", "--html",
                                                 "site/index.html", "sample500.txt", "<b>&.txt", "abc.txt"});
        EXPECT_EQ(r.status, 1) << r.err;
        const fs::path site = d.map() / "site";
        std::ofstream(site / "check.html") << R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe id="page" src="index.html" style="width:1200px;height:3000px"></iframe>
<pre id="verdict">pending</pre>
<script>
document.getElementById('page').addEventListener('load', () => {
  const d = document.getElementById('page').contentDocument;
  const imgs = Array.from(d.images);
  const out = ['images=' + imgs.length,
    'loaded=' + imgs.filter(i => i.complete && i.naturalWidth == 991 && i.naturalHeight == 621).length,
    'cards=' + d.querySelectorAll('article.card').length,
    'failed=' + d.querySelectorAll('article.card.failed').length];
  d.querySelectorAll('article.card.failed .error').forEach(e => out.push('error=' + e.textContent));
  document.getElementById('verdict').textContent = out.join('\n');
});
</script></body></html>
)";
        int status = -1;
        const std::string dom = shell(
            "timeout -k 5 120 " + chromium +
            " --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check --disable-extensions"
            " --disable-background-networking --disable-component-update --disable-sync"
            " --host-resolver-rules='MAP * ~NOTFOUND' --proxy-server=127.0.0.1:9 --user-data-dir=" +
                quoted((d.root / "profile").string()) +
                " --allow-file-access-from-files --virtual-time-budget=10000 --dump-dom " +
                quoted("file://" + (site / "check.html").string()) + " 2>/dev/null",
            &status);
        ASSERT_EQ(status, 0) << "chromium failed (124: timed out)";
        const auto start = dom.find("<pre id=\"verdict\">");
        ASSERT_NE(start, std::string::npos) << dom;
        const std::string verdict = dom.substr(start + 18, dom.find("</pre>", start) - start - 18);
        EXPECT_NE(verdict.find("images=2\nloaded=2\ncards=3\nfailed=1\n"), std::string::npos) << verdict;
        EXPECT_NE(verdict.find("error=end-of-file during read"), std::string::npos) << verdict;
        std::error_code ec;
        fs::remove_all(site, ec);
    }
}

}  // namespace
