// test_e2e_windows_console.cpp - the Windows program (windows_program.h) at
// a console, as a user sees it: Wine runs it in a tmux pane, so that its
// standard input and output are Wine's console on that terminal, with the
// console's code page set by chcp. The banner must read right whatever the
// code page (the pane's UTF-8 text holds the same Japanese lines as this
// build's transcript), the typed stem must arrive in the console's code page
// and be cut at 12 bytes between its characters only, and the run must end.
// Skipped, with a message, where the Windows program, Wine or tmux is not
// there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "tmux_session.h"
#include "windows_program.h"

namespace {

namespace fs = std::filesystem;

namespace windows = dztest::windows;
using dztest::kTmux;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // A terminal shows no trailing blanks (nor the CR of a line end).
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

using dztest::Tmux;
using dztest::wait_for;

// The command that runs program under Wine in a pane at code page 932, then
// leaves its status in status_file and keeps the pane.
std::string at_code_page_932(const fs::path& dir, const std::string& program, const fs::path& status_file) {
    return "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 LC_ALL=C.UTF-8 '" +
           windows::wine_run().string() + "' --prefix '" + windows::prefix().string() + "' cmd /c 'chcp 932 >nul & " +
           windows::program_on_drive_z() + program +
           "'; echo $? > '" + status_file.string() + "'; exec sleep 600";
}

}  // namespace

TEST(WindowsConsole, BannerReadsRightAtAnyCodePageAndTheStemArrivesInIt) {
    if (const std::string why = windows::why_skip({"tmux"}); !why.empty()) GTEST_SKIP() << why;
    const windows::Turn turn;
    ASSERT_TRUE(turn.ok()) << turn.why();

    // The banner as this build shows it on a UTF-8 terminal: its first 8 lines.
    dztest::Drive linux_drive("dz-wincon-linux");
    const dztest::RunResult lin = dztest::run_program(linux_drive, "");
    std::vector<std::string> banner = lines_of(lin.out);
    ASSERT_GE(banner.size(), 8u) << lin.out;
    banner.resize(8);
    ASSERT_EQ(banner[1].rfind(" このプログラムは", 0), 0u) << banner[1];

    const std::string exe_path = windows::program_on_drive_z();

    const struct {
        const char* code_page;  // set by chcp; "" leaves Wine's own for C.UTF-8 (437)
        const char* typed;      // UTF-8, as typed at the terminal
        const char* stem;       // the data file the program must open
    } cases[] = {
        {"", "abc", "abc"},
        // 11 letters and 表: 13 bytes in code page 932, cut to 11 before 表.
        {"932", "abcdefghijk表", "abcdefghijk"},
        // 10 letters and 表: 13 bytes in UTF-8, cut to 10 before 表.
        {"65001", "abcdefghij表", "abcdefghij"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("code page ") + (*c.code_page ? c.code_page : "of the locale"));
        dztest::Drive drive("dz-wincon");
        const fs::path data = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";
        fs::copy_file(data, drive.map() / (std::string(c.stem) + ".txt"));

        const std::string wine = "env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 LC_ALL=C.UTF-8 '" +
                                 windows::wine_run().string() + "' --prefix '" + windows::prefix().string() + "' ";
        const std::string program = *c.code_page ? "cmd /c 'chcp " + std::string(c.code_page) + " >nul & " + exe_path + "'"
                                                  : "'" + windows::program().string() + "'";
        const fs::path status_file = drive.root / "status";
        const std::string command = "cd '" + drive.root.string() + "' && " + wine + program + "; echo $? > '" +
                                    status_file.string() + "'; exec sleep 600";
        std::error_code ec;
        ASSERT_TRUE(turn.point_drive_d(drive.root)) << "no Wine prefix at " << windows::prefix();
        Tmux tmux(drive.root, "dz-wincon");
        const dztest::RunResult started =
            tmux.tmux({"new-session", "-d", "-s", "dz", "-x", "160", "-y", "50", command});
        ASSERT_EQ(started.status, 0) << started.err;

        // The prompt's end is ASCII: it shows whether or not the rest reads right.
        const auto prompted_in = [](const std::string& pane) {
            for (const std::string& line : lines_of(pane))
                if (line.ends_with(" (xxx.txt):")) return true;
            return false;
        };
        const bool prompted = wait_for([&] { return prompted_in(tmux.pane()); }, 120);
        ASSERT_TRUE(prompted) << "no prompt; the pane shows:\n" << tmux.pane();
        tmux.tmux({"send-keys", "-t", "dz", "-l", c.typed});
        tmux.tmux({"send-keys", "-t", "dz", "Enter"});
        const bool ended = wait_for([&] { return fs::exists(status_file) && fs::file_size(status_file) > 0; }, 120);
        const std::string shown = tmux.pane();
        fs::remove(windows::prefix() / "dosdevices" / "d:", ec);
        ASSERT_TRUE(ended) << "the run did not end; the pane shows:\n" << shown;

        EXPECT_EQ(dztest::slurp(status_file), "0\n") << shown;
        const std::vector<std::string> lines = lines_of(shown);
        // The banner, the prompt and the typed stem as the console echoed it,
        // then the name of the file the stem gave.
        const auto first = std::find(lines.begin(), lines.end(), banner[0]);
        ASSERT_NE(first, lines.end()) << shown;
        ASSERT_GE(lines.end() - first, 10) << shown;
        const std::vector<std::string> head(first, first + 8);
        EXPECT_EQ(head, banner) << shown;
        EXPECT_EQ(first[8], c.typed) << shown;
        EXPECT_EQ(first[9], " reading a file  :d:\\data\\map\\" + std::string(c.stem) + ".txt") << shown;
        EXPECT_TRUE(fs::exists(drive.map() / (std::string(c.stem) + "eig.bmp"))) << shown;
    }
}

// Standard input from a file or a pipe is read in binary mode, as on Linux:
// a CR LF ends the line and a Ctrl-Z is a byte of the name, not the end of
// the input (the C run-time's text mode would cut the name "abc\x1a" to
// "abc" and open abc.txt). The transcript up to the name's echo is the Linux
// build's, and neither run finds the file.
TEST(WindowsConsole, RedirectedInputIsReadAsBytesAsOnLinux) {
    if (const std::string why = windows::why_skip(); !why.empty()) GTEST_SKIP() << why;
    const windows::Turn turn;
    ASSERT_TRUE(turn.ok()) << turn.why();
    dztest::Drive drive("dz-wincon-piped");
    const std::string typed = "abc\x1a\r\n";
    const dztest::RunResult lin = dztest::run_program(drive, typed);
    const dztest::RunResult win = windows::wine({windows::program().string()}, typed, drive.root);
    EXPECT_NE(lin.status, 0);
    EXPECT_NE(win.status, 0) << win.err;
    const std::vector<std::string> lines = lines_of(lin.out);
    ASSERT_EQ(lines.size(), 9u) << lin.out;
    EXPECT_EQ(lines[8], " reading a file  :d:\\data\\map\\abc\x1a.txt");
    // The banner's bytes are code page 932 in a file: only its ASCII lines
    // and the echo are compared here.
    const std::vector<std::string> shown = lines_of(win.out);
    ASSERT_EQ(shown.size(), 9u) << win.out;
    EXPECT_EQ(shown[0], lines[0]);
    EXPECT_EQ(shown[6], lines[6]);
    EXPECT_EQ(shown[8], lines[8]);
}

// The reports at a console read right: the command line's names are UTF-8
// and the dialogue's typed names are in the console's code page, and each
// comes out as its characters (the C run-time would hand either's bytes to
// the console as they are, and the console would read them in its own code
// page or the system's).
TEST(WindowsConsole, ReportsAtAConsoleShowTheNamesCharacters) {
    if (const std::string why = windows::why_skip({"tmux"}); !why.empty()) GTEST_SKIP() << why;
    const windows::Turn turn;
    ASSERT_TRUE(turn.ok()) << turn.why();
    const fs::path fixture = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";
    const struct {
        const char* arguments;  // after the program's name; none: the dialogue
        const char* typed;      // the dialogue's answer
        std::vector<std::string> expected;  // lines of the pane, each a line's start
    } cases[] = {
        {" 表示.txt 無.txt", "", {"表示.txt", "dezadari: 無.txt: file not found"}},
        {"", "無", {"dezadari: file not found, unit 7, file d:\\data\\map\\無.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.arguments ? c.arguments : "the dialogue");
        dztest::Drive drive("dz-wincon-reports");
        fs::copy_file(fixture, drive.root / "表示.txt");
        ASSERT_TRUE(turn.point_drive_d(drive.root)) << "no Wine prefix at " << windows::prefix();
        const fs::path status_file = drive.root / "status";
        Tmux tmux(drive.root, "dz-wincon");
        const std::string command = at_code_page_932(drive.root, c.arguments, status_file);
        const dztest::RunResult started =
            tmux.tmux({"new-session", "-d", "-s", "dz", "-x", "160", "-y", "50", command});
        ASSERT_EQ(started.status, 0) << started.err;
        if (*c.typed) {
            const bool prompted = wait_for([&] { return tmux.pane().find(" (xxx.txt):") != std::string::npos; }, 120);
            ASSERT_TRUE(prompted) << "no prompt; the pane shows:\n" << tmux.pane();
            tmux.tmux({"send-keys", "-t", "dz", "-l", c.typed});
            tmux.tmux({"send-keys", "-t", "dz", "Enter"});
        }
        const bool ended = wait_for([&] { return fs::exists(status_file) && fs::file_size(status_file) > 0; }, 120);
        const std::string shown = tmux.pane();
        std::error_code ec;
        fs::remove(windows::prefix() / "dosdevices" / "d:", ec);
        ASSERT_TRUE(ended) << "the run did not end; the pane shows:\n" << shown;
        EXPECT_EQ(dztest::slurp(status_file), "1\n") << shown;
        const std::vector<std::string> lines = lines_of(shown);
        for (const std::string& start : c.expected) {
            const bool found =
                std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
            EXPECT_TRUE(found) << "no line starting \"" << start << "\"; the pane shows:\n" << shown;
        }
    }
}
