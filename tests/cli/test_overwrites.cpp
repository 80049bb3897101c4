// A batch that would write over its own files: an output that is an input
// or another output, by any name (hard and symbolic links, "./" and "../",
// a folder not made yet) is a usage error before anything runs, and the
// files stay as they were; a FILE named ".txt" is refused as nameless.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch.h"
#include "bmp.h"
#include "batch_fixtures.h"

namespace {

namespace fs = std::filesystem;

using dztest::slurp;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A folder of a (two data files, a data file called peig.json, an older
// chart qeig.png), b (a file hard-linked to a/peig.json, a symbolic link to
// a/qeig.png, one to a/peig.svg, not made yet) and link -> a, each file
// holding its name.
class Overwrites : public testing::Test {
protected:
    void SetUp() override {
        root = dztest::make_temp_folder("/tmp", "dz-overwrites");
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        fs::create_directory_symlink(root / "a", root / "link");
        for (const char* name : {"a/p.txt", "a/q.txt", "a/peig.json", "a/qeig.png"}) put(root / name, name);
        fs::create_hard_link(root / "a/peig.json", root / "b/hard.txt");
        fs::create_symlink(root / "a/qeig.png", root / "b/soft.txt");
        fs::create_symlink("../a/peig.svg", root / "b/ahead.txt");
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the command line args (each "@x" made root/x), the process
    // writing every output with the input's name in it.
    int run(const std::vector<std::string>& args) {
        std::vector<std::string> line = {"dezadari"};
        for (const std::string& a : args) line.push_back(a[0] == '@' ? (root / a.substr(1)).string() : a);
        streams.out.clear();
        streams.err.clear();
        const auto process = [this](const InputFile& in, FileWork&) {
            ++processed;
            return dztest::path_outputs(in);
        };
        return run_command_line(line, process, streams.io(), 2);
    }

    fs::path root;
    Captured streams;
    const std::string& out = streams.out;
    const std::string& err = streams.err;
    std::atomic<int> processed{0};
};

TEST_F(Overwrites, AnOutputThatIsAFileOfTheBatchIsAUsageErrorAndNothingRuns) {
    const std::string r = root.string() + "/";
    const struct {
        std::vector<std::string> args;
        std::string message;  // after "dezadari: "
    } cases[] = {
        // The data file peig.json is p's JSON by name, and by a hard link to it.
        {{"--json", "@a/p.txt", "@a/peig.json"},
         "the output " + r + "a/peig.json of " + r + "a/p.txt would overwrite the input " + r + "a/peig.json"},
        {{"--json", "@a/p.txt", "@b/hard.txt"},
         "the output " + r + "a/peig.json of " + r + "a/p.txt would overwrite the input " + r + "b/hard.txt"},
        // A symbolic link to an older output or to one not made yet; an
        // output not made yet by a linked folder or by "..".
        {{"--format", "png", "@b/soft.txt", "@a/q.txt"},
         "the output " + r + "a/qeig.png of " + r + "a/q.txt would overwrite the input " + r + "b/soft.txt"},
        {{"--format", "svg", "@b/ahead.txt", "@a/p.txt"},
         "the output " + r + "a/peig.svg of " + r + "a/p.txt would overwrite the input " + r + "b/ahead.txt"},
        {{"--format", "png", "@link/peig.png", "@a/p.txt"},
         "the output " + r + "a/peig.png of " + r + "a/p.txt would overwrite the input " + r + "link/peig.png"},
        {{"--format", "bmp", "-o", "@b/../a/./", "@a/q.txt", "@a/qeig.bmp"},
         "the output " + r + "b/../a/./qeig.bmp of " + r + "a/q.txt would overwrite the input " + r + "a/qeig.bmp"},
        // Into an output folder that is not there yet, by two spellings.
        {{"-o", "@new", "--html", "@b/../new/peig.png", "@a/p.txt"},
         "the page " + r + "b/../new/peig.png would overwrite the output " + r + "new/peig.png of " + r + "a/p.txt"},
        // The summary and the page as one file, made or not, by any name.
        {{"--summary", "@a/s.csv", "--html", "@link/s.csv", "@a/p.txt"},
         "the page " + r + "link/s.csv would overwrite the summary " + r + "a/s.csv"},
        {{"--summary", "@b/hard.txt", "--html", "@a/peig.json", "@a/q.txt"},
         "the page " + r + "a/peig.json would overwrite the summary " + r + "b/hard.txt"},
        {{"--summary", "@a/x.csv", "--html", "@b/../a/x.csv", "@a/q.txt"},
         "the page " + r + "b/../a/x.csv would overwrite the summary " + r + "a/x.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(err, "dezadari: " + c.message + "\n");
        EXPECT_EQ(out, "");
        EXPECT_EQ(processed, 0);
        EXPECT_EQ(slurp(root / "a/peig.json"), "a/peig.json");
        EXPECT_EQ(slurp(root / "a/qeig.png"), "a/qeig.png");
        EXPECT_FALSE(fs::exists(root / "a/peig.png"));
        EXPECT_FALSE(fs::exists(root / "a/peig.svg"));
        EXPECT_FALSE(fs::exists(root / "a/x.csv"));
        EXPECT_FALSE(fs::exists(root / "new")) << "the output folder is made only when the batch runs";
    }
}

// Relative names of an output folder not made yet meet however they are
// spelt, as absolute ones do: the summary or the page would otherwise
// replace a chart the batch has just written.
TEST_F(Overwrites, RelativeNamesOfAFolderNotMadeYetMeet) {
    struct InFolder {  // the working folder is root for the test's time
        fs::path was = fs::current_path();
        explicit InFolder(const fs::path& to) { fs::current_path(to); }
        ~InFolder() { fs::current_path(was); }
    } in_root(root);
    const struct {
        std::vector<std::string> args;
        std::string message;  // after "dezadari: "
    } cases[] = {
        {{"--format", "bmp", "-o", "new", "--summary", "./new/peig.bmp", "a/p.txt"},
         "the summary ./new/peig.bmp would overwrite the output new/peig.bmp of a/p.txt"},
        {{"-o", "./new", "--html", "new/peig.png", "--format", "png", "a/p.txt"},
         "the page new/peig.png would overwrite the output ./new/peig.png of a/p.txt"},
        {{"--format", "bmp", "-o", "new/deeper", "--summary", "new/x/../deeper/peig.bmp", "a/p.txt"},
         "the summary new/x/../deeper/peig.bmp would overwrite the output new/deeper/peig.bmp of a/p.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(err, "dezadari: " + c.message + "\n");
        EXPECT_EQ(processed, 0);
        EXPECT_FALSE(fs::exists(root / "new"));
    }
}

TEST_F(Overwrites, OutputsBesideTheirOwnInputsOrOfARefusedDuplicateRun) {
    // One stem in two folders, each beside its own data file; a hard link of
    // a data file as another input (the same data twice, different outputs).
    put(root / "b/q.txt", "b/q.txt");
    EXPECT_EQ(run({"--json", "--summary", "@s.csv", "--html", "@s.html", "@a/q.txt", "@b/q.txt", "@b/hard.txt"}), 0)
        << err;
    EXPECT_EQ(processed, 3);
    EXPECT_EQ(slurp(root / "b/hardeig.json"), root.string() + "/b/hard.txt");
    // The second p is refused as a duplicate: its outputs are never written.
    processed = 0;
    EXPECT_EQ(run({"@a/p.txt", "@link/p.txt"}), 1);
    EXPECT_EQ(processed, 1);
    EXPECT_NE(err.find("link/p.txt: its output"), std::string::npos) << err;
}

TEST_F(Overwrites, TwoOutputsIntoOneDeviceOverwriteNoFile) {
    BatchOptions o;
    o.files = {(root / "a/p.txt").string()};
    o.summary = "/dev/null";
    o.html = "/dev/null";
    EXPECT_EQ(overwritten_file(o, plan_inputs(o)), "");
}

TEST_F(Overwrites, AFileNamedDotTxtIsRefusedAsNameless) {
    put(root / "a/.txt", "nameless");
    put(root / "a/.TXT", "nameless");
    EXPECT_EQ(run({"--format", "bmp,png", "@a/.txt", "@a/p.txt", "@a/.TXT"}), 1);
    EXPECT_EQ(processed, 1);
    const std::string r = root.string() + "/";
    EXPECT_EQ(err, "dezadari: " + r + "a/.txt: has no name before .txt: its outputs would be nameless\n" +
                       "dezadari: " + r + "a/.TXT: has no name before .txt: its outputs would be nameless\n");
    EXPECT_FALSE(fs::exists(root / "a/eig.bmp"));
    EXPECT_FALSE(fs::exists(root / "a/eig.png"));
    EXPECT_TRUE(fs::exists(root / "a/peig.png"));
    // A folder's name ending in '/' has no stem either, and is still told as a folder.
    BatchOptions o;
    o.files = {(root / "a/").string()};
    EXPECT_EQ(plan_inputs(o).front().conflict, "");
}

}  // namespace
