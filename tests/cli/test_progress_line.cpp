// The progress line of a batch: where it is drawn (a terminal's standard
// error, not beside a pipe's reader unless asked for), and cut to the
// terminal's width as it is at each draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"

namespace {

// The pieces drawn on err: what follows each "\r\033[K" up to the next one,
// reports (which end in a line end) left out.
std::vector<std::string> drawn_pieces(const std::string& err) {
    std::vector<std::string> pieces;
    for (std::size_t at = err.find("\r\033[K"); at != std::string::npos;) {
        const std::size_t next = err.find("\r\033[K", at + 4);
        const std::string piece = err.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4);
        if (!piece.empty() && piece.find('\n') == std::string::npos) pieces.push_back(piece);
        at = next;
    }
    return pieces;
}

// A batch of eight files that do nothing, at once or (slow) the first two
// taking 150 ms each, so that the line is drawn again with a rate (it is
// drawn at the start and then at most 10 times a second).
std::string progress_of(BatchIO io, BatchOptions::Progress progress = BatchOptions::Progress::AUTO, bool slow = true) {
    BatchOptions o;
    for (int i = 0; i < 8; ++i) o.files.push_back("/no/such/p" + std::to_string(i) + ".txt");
    o.formats.clear();
    o.jobs = 1;
    o.progress = progress;
    std::mutex m;
    std::string err;
    io.out = [](std::string_view) {};
    io.err = [&](std::string_view s) {
        std::lock_guard<std::mutex> lock(m);
        err += s;
    };
    const auto process = [slow](const InputFile& in, FileWork&) {
        if (slow && in.index < 2) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        FileOutcome out;
        out.result.ok = true;
        return out;
    };
    run_batch(o, plan_inputs(o), process, io);
    return err;
}

TEST(ProgressLine, IsCutOneColumnShortOfTheWidthAsItIsAtEachDraw) {
    // A terminal of 0 columns says nothing of its width: the line is whole.
    BatchIO unknown;
    unknown.progress = true;
    unknown.columns = [] { return 0u; };
    const std::vector<std::string> whole = drawn_pieces(progress_of(unknown));
    ASSERT_GE(whole.size(), 2u);
    EXPECT_EQ(whole.front(), "0/8 files, 0 failed");
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(),
                            [](const std::string& p) { return p.find(" files/s, ") != std::string::npos; }))
        << whole.back();

    // 40 columns at the first draw, then the window is made 10 wide.
    std::atomic<int> asked{0};
    BatchIO narrowing;
    narrowing.progress = true;
    narrowing.columns = [&] { return asked++ == 0 ? 40u : 10u; };
    const std::vector<std::string> cut = drawn_pieces(progress_of(narrowing));
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(cut.front(), "0/8 files, 0 failed");
    for (std::size_t k = 1; k < cut.size(); ++k) {
        EXPECT_LE(cut[k].size(), 9u) << cut[k];
        EXPECT_EQ(cut[k].substr(1, 8), "/8 files") << cut[k];
    }
    EXPECT_EQ(std::size_t(asked.load()), cut.size()) << "the width is read at each draw";

    // One column: nothing but the erasing.
    BatchIO one;
    one.progress = true;
    one.columns = [] { return 1u; };
    const std::string erased = progress_of(one, BatchOptions::Progress::AUTO, false);
    EXPECT_TRUE(drawn_pieces(erased).empty());
    EXPECT_NE(erased.find("\r\033[K"), std::string::npos);
}

TEST(ProgressLine, IsDrawnOnATerminalUnlessStandardOutputIsAPipeOrTheOptionsSayOtherwise) {
    using P = BatchOptions::Progress;
    const struct {
        bool err_terminal, out_pipe;
        P option;
        bool drawn;
    } cases[] = {
        {true, false, P::AUTO, true},     // output on a terminal, a file or /dev/null
        {true, true, P::AUTO, false},     // | tee: its lines would mix with the progress line
        {true, true, P::ALWAYS, true},    // --progress
        {true, false, P::NEVER, false},   // --no-progress
        {true, true, P::NEVER, false},
        {false, false, P::ALWAYS, false},  // standard error is no terminal: never
        {false, true, P::AUTO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.err_terminal) + std::to_string(c.out_pipe) + std::to_string(int(c.option)));
        BatchIO io;
        io.progress = c.err_terminal;
        io.out_is_pipe = c.out_pipe;
        EXPECT_EQ(!drawn_pieces(progress_of(io, c.option, false)).empty(), c.drawn);
    }
}

TEST(ProgressLine, OptionsTheLaterOfTheTwoWinsAndTheHelpNamesThem) {
    using P = BatchOptions::Progress;
    const struct {
        std::vector<std::string> args;
        P progress;
    } cases[] = {
        {{"dezadari", "a.txt"}, P::AUTO},
        {{"dezadari", "--progress", "a.txt"}, P::ALWAYS},
        {{"dezadari", "a.txt", "--no-progress"}, P::NEVER},
        {{"dezadari", "--no-progress", "--progress", "a.txt"}, P::ALWAYS},
        {{"dezadari", "--progress", "a.txt", "--no-progress"}, P::NEVER},
        {{"dezadari", "--", "--progress"}, P::AUTO},  // a FILE there
    };
    for (const auto& c : cases) {
        const CommandLine cl = parse_command_line(c.args, 4);
        ASSERT_TRUE(cl.run) << cl.err;
        EXPECT_EQ(cl.options.progress, c.progress) << c.args[1];
    }
    const std::string help = parse_command_line({"dezadari", "--help"}, 4).out;
    EXPECT_NE(help.find("\n      --progress "), std::string::npos);
    EXPECT_NE(help.find("\n      --no-progress "), std::string::npos);
}

}  // namespace
