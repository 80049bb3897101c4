// test_e2e_progress.cpp - the built program's progress line on a real
// terminal (a tmux pane 20 columns wide): cut to the width, so that it never
// wraps and leaves no debris, and left out when standard output is piped
// into tee, which prints the report lines on the same terminal. Every byte
// the pane is sent is kept (pipe-pane) and read back. Skipped, with a
// message, where tmux is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;

const fs::path SAMPLE = fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt";

// What a 20-column terminal was sent and shows after command (run in the
// data folder, with p1.txt to p150.txt there) has ended.
struct Terminal {
    std::string sent, rows;
};

Terminal at_20_columns(const dztest::Drive& d, const std::string& command) {
    dztest::Tmux tmux(d.root, "dz-progress");
    const fs::path go = d.root / "go", done = d.root / "done", sent = d.root / "sent";
    for (const fs::path& p : {go, done, sent}) fs::remove(p);
    // The command waits for the pane's bytes to be kept before it starts.
    const std::string shell = "cd '" + d.map().string() + "' && while [ ! -e '" + go.string() +
                              "' ]; do sleep 0.05; done; " + command + "; echo ended > '" + done.string() +
                              "'; exec sleep 600";
    Terminal t;
    const dztest::RunResult started = tmux.tmux({"new-session", "-d", "-s", "dz", "-x", "20", "-y", "50", shell});
    EXPECT_EQ(started.status, 0) << started.err;
    if (started.status != 0) return t;
    tmux.tmux({"pipe-pane", "-o", "-t", "dz", "cat > '" + sent.string() + "'"});
    std::ofstream(go) << "";
    EXPECT_TRUE(dztest::wait_for([&] { return fs::exists(done) && fs::file_size(done) > 0; }, 120))
        << "the command did not end; the pane shows:\n" << tmux.rows();
    t.rows = tmux.rows();
    tmux.tmux({"pipe-pane", "-t", "dz"});  // stops keeping the bytes
    t.sent = dztest::slurp(sent);
    return t;
}

// The progress lines the terminal was sent: what follows each "\r\033[K" up
// to the next CR, LF or erasure, the report lines (the erasure before them)
// left out.
std::vector<std::string> progress_lines(const std::string& sent) {
    std::vector<std::string> lines;
    for (std::size_t at = sent.find("\r\033[K"); at != std::string::npos; at = sent.find("\r\033[K", at + 4)) {
        const std::size_t end = sent.find_first_of("\r\n", at + 4);
        const std::string piece = sent.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
        if (piece.find("/150 f") != std::string::npos) lines.push_back(piece);
    }
    return lines;
}

struct ProgressProgram : ::testing::Test {
    void SetUp() override {
        if (!fs::exists(dztest::kTmux)) GTEST_SKIP() << "tmux is not installed (scripts/install-deps)";
        files = " -j 1 --format png -o out";
        for (int i = 1; i <= 150; ++i) {
            std::string name = "p";  // (built by appending: GCC 12 warns falsely about "p" + std::to_string)
            name += std::to_string(i);
            name += ".txt";
            fs::copy_file(SAMPLE, d.map() / name);
            files += " " + name;
        }
    }
    dztest::Drive d{"dz-e2e-progress"};
    std::string files;
};

TEST_F(ProgressProgram, IsCutToANarrowTerminalAndLeavesNoDebris) {
    const Terminal t = at_20_columns(d, std::string(DZ_PROGRAM) + files);
    const std::vector<std::string> lines = progress_lines(t.sent);
    ASSERT_FALSE(lines.empty()) << "no progress line drawn";
    bool would_wrap = false;
    for (const std::string& l : lines) {
        EXPECT_LE(l.size(), 19u) << l;
        would_wrap = would_wrap || l.find(", 0 f") != std::string::npos;
    }
    EXPECT_TRUE(would_wrap) << "no line longer than the width: " << lines.back();
    EXPECT_EQ(t.rows.find("files"), std::string::npos) << t.rows;
    EXPECT_EQ(t.rows.find("failed"), std::string::npos) << t.rows;
    EXPECT_NE(t.rows.find("p150.txt"), std::string::npos) << t.rows;
}

TEST_F(ProgressProgram, IsLeftOutWhenStandardOutputIsPipedIntoTee) {
    const Terminal t = at_20_columns(d, std::string(DZ_PROGRAM) + files + " | tee reports.txt");
    EXPECT_TRUE(progress_lines(t.sent).empty()) << t.sent.substr(0, 400);
    EXPECT_EQ(t.rows.find("files"), std::string::npos) << t.rows;
    EXPECT_NE(t.rows.find("p150.txt"), std::string::npos) << t.rows;
    EXPECT_EQ(dztest::slurp(d.map() / "reports.txt").find('\r'), std::string::npos);

    // --progress asks for it all the same.
    const Terminal asked = at_20_columns(d, std::string(DZ_PROGRAM) + " --progress" + files + " | tee reports.txt");
    EXPECT_FALSE(progress_lines(asked.sent).empty());
}

}  // namespace
