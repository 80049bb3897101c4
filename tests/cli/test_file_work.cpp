// test_file_work.cpp - the work on one input of the command line, written
// after its run from the chart it left: one worker's FileWork serves file
// after file (failures, notes, other data between), and every file gets the
// outputs, console lines and results that a fresh one gives it; an output
// that cannot be written fails its file and leaves none of its outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filework.h"
#include "json_schema.h"
#include "kit_test_util.h"
#include "read_back.h"

namespace {

namespace fs = std::filesystem;

// One beat of 64 equal values: data without variation.
std::string flat_file() {
    std::string s = "1\n1\n";
    for (int J = 1; J <= 64; ++J) s += "7 ";
    return s + "\n";
}

// The input at path with all four outputs in folder out.
InputFile input(const std::string& path, const fs::path& out) {
    BatchOptions o;
    o.files = {path};
    o.output_dir = out.string();
    o.formats = {OutputKind::BMP, OutputKind::PNG, OutputKind::SVG};
    o.json = true;
    return plan_inputs(o).front();
}

// What a file's work came to, its outputs read back.
struct Done {
    FileOutcome outcome;
    std::vector<std::string> bytes;
};

Done work_on(const InputFile& in, FileWork& work) {
    Done d{process_file(in, work), {}};
    for (const std::string& p : d.outcome.result.outputs) d.bytes.push_back(slurp(p));
    return d;
}

class FileWorkTest : public testing::Test {
protected:
    void SetUp() override {
        root = kittest::temp_dir("file-work");
        ASSERT_FALSE(root.empty());
        const fs::path fixtures = fs::path(DZ_SOURCE_DIR) / "tests/e2e/fixtures";
        fs::copy_file(fixtures / "abc.txt", root / "abc.txt");
        fs::copy_file(fixtures / "Wjfy_waves.txt", root / "waves.txt");
        std::ofstream(root / "bad.txt") << "2\n1\n12 x7\n";
        std::ofstream(root / "flat.txt") << flat_file();
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(FileWorkTest, OneWorkServesFileAfterFileAsAFreshOneDoes) {
    const std::vector<std::string> order = {"abc", "bad", "waves", "flat", "abc", "waves"};
    FileWork shared;
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k] + " as file " + std::to_string(k + 1));
        const std::string data = (root / (order[k] + ".txt")).string();
        const fs::path fresh_dir = root / ("fresh" + std::to_string(k));
        const fs::path shared_dir = root / ("shared" + std::to_string(k));
        fs::create_directory(fresh_dir);
        fs::create_directory(shared_dir);
        FileWork fresh;
        const Done alone = work_on(input(data, fresh_dir), fresh);
        const Done after = work_on(input(data, shared_dir), shared);

        const FileResult& a = alone.outcome.result;
        const FileResult& b = after.outcome.result;
        EXPECT_EQ(a.ok, order[k] != "bad");
        EXPECT_EQ(b.ok, a.ok);
        EXPECT_EQ(b.error, a.error);
        EXPECT_EQ(b.note, a.note);
        EXPECT_EQ(after.outcome.transcript, alone.outcome.transcript);
        EXPECT_EQ(b.beats, a.beats);
        EXPECT_EQ(b.eigenvalues, a.eigenvalues);
        EXPECT_EQ(b.map_values, a.map_values);
        ASSERT_EQ(b.outputs.size(), a.ok ? 4u : 0u);
        ASSERT_EQ(a.outputs.size(), b.outputs.size());
        for (std::size_t i = 0; i < a.outputs.size(); ++i) {
            EXPECT_EQ(fs::path(b.outputs[i]).filename(), fs::path(a.outputs[i]).filename());
            EXPECT_TRUE(after.bytes[i] == alone.bytes[i]) << b.outputs[i] << " differs from " << a.outputs[i];
            EXPECT_FALSE(alone.bytes[i].empty());
        }
        if (b.ok) {
            EXPECT_TRUE(dztest::validate_result_json(b.outputs.back()));  // the JSON comes last
        }
    }
    // The run's note comes back with the outputs, the failure with its place.
    FileWork work;
    const Done flat = work_on(input((root / "flat.txt").string(), root), work);
    EXPECT_EQ(flat.outcome.result.note, "no variation between the beats: every loading is 0");  // report and card
    const Done bad = work_on(input((root / "bad.txt").string(), root), work);
    EXPECT_EQ(bad.outcome.result.error, "list-directed I/O syntax error, line 3: 'x7'");
}

TEST_F(FileWorkTest, AnOutputThatCannotBeWrittenFailsTheFileAndLeavesNone) {
    FileWork work;
    InputFile in = input((root / "abc.txt").string(), root);
    const std::string missing = (root / "none" / "abceig.svg").string();
    in.outputs[2].path = missing;
    std::ofstream(root / "abceig.bmp") << "older";
    const Done d = work_on(in, work);
    EXPECT_FALSE(d.outcome.result.ok);
    EXPECT_EQ(d.outcome.result.error, missing + ": No such file or directory");
    EXPECT_TRUE(d.outcome.result.outputs.empty());
    EXPECT_EQ(slurp(root / "abceig.bmp"), "older");
    EXPECT_FALSE(fs::exists(root / "abceig.png"));
    EXPECT_FALSE(fs::exists(root / "abceig.json"));
    // The same work goes on with the next file as if nothing had failed.
    const Done next = work_on(input((root / "abc.txt").string(), root), work);
    EXPECT_TRUE(next.outcome.result.ok) << next.outcome.result.error;
    EXPECT_EQ(next.outcome.result.outputs.size(), 4u);
}

}  // namespace
