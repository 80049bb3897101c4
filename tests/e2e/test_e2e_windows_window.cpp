// test_e2e_windows_window.cpp - the Windows program (made by make
// windows or make test-windows) on a display, under Wine and a
// private Xvfb: the chart window shows exactly the pixels of the saved
// bitmap; at a console the end of the run asks in a message box (No keeps the
// window until the user closes it, Yes ends the run) and an error is shown in
// a box as well as on standard error; a scripted run asks nothing.
//
// The boxes are answered with xdotool, as a user would: the keyboard focus
// on the box, then Enter (its default button, No) or Y. Skipped, with a
// message, where the Windows program, Wine, Xvfb or the X tools are missing.
//
// Each case holds the Windows tests' prefix (windows_program.h) for its
// whole run: drive d: of the prefix is the case's own folder, and the
// prefix's server, started on the case's display, is ended after it, since
// it keeps the display it first met.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <termios.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "windows_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace windows = dztest::windows;
// The caption of the program's message boxes.
const std::string kBox = "dezadari";

using dztest::shell;

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// A path in single quotes, for the shell.
std::string in_quotes(const fs::path& p) {
    std::string s(1, '\'');
    s += p.string();
    s += '\'';
    return s;
}

// An image as ImageMagick's 8-bit RGB bytes.
struct Rgb {
    int width = 0, height = 0;
    std::string bytes;
    bool same_block(const Rgb& small, int ox, int oy) const {
        if (ox < 0 || oy < 0 || ox + small.width > width || oy + small.height > height) return false;
        const std::size_t row = std::size_t(small.width) * 3;
        for (int y = 0; y < small.height; ++y)
            if (bytes.compare((std::size_t(oy + y) * std::size_t(width) + std::size_t(ox)) * 3, row, small.bytes,
                              std::size_t(y) * row, row) != 0)
                return false;
        return true;
    }
};

Rgb read_rgb(const std::string& file) {
    Rgb r;
    const std::string size = shell("/usr/bin/identify -format '%w %h' " + in_quotes(file) + " 2>/dev/null");
    if (std::sscanf(size.c_str(), "%d %d", &r.width, &r.height) != 2) return {};
    r.bytes = shell("/usr/bin/convert " + in_quotes(file) + " -depth 8 rgb:- 2>/dev/null");
    if (r.bytes.size() != std::size_t(r.width) * std::size_t(r.height) * 3) return {};
    return r;
}

class WindowsWindow : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why =
                windows::why_skip({"Xvfb", "xdotool", "xwd", "xwininfo", "convert", "identify"});
            !why.empty())
            GTEST_SKIP() << why << ": the Windows program's window is not tested";
        turn_ = std::make_unique<windows::Turn>();
        ASSERT_TRUE(turn_->ok()) << turn_->why();
        start_xvfb();
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        drive_ = std::make_unique<dztest::Drive>("dz-winwin");
        // The prefix made (the first time) and its server started on this
        // display, before drive d: is put into it.
        int status = -1;
        x(in_quotes(windows::wine_run()) + " --prefix " + in_quotes(windows::prefix()) + " --start", &status);
        ASSERT_EQ(status, 0) << "no Wine prefix at " << windows::prefix();
        std::error_code ec;
        fs::remove(windows::prefix() / "dosdevices" / "d:", ec);
        fs::create_directory_symlink(drive_->root, windows::prefix() / "dosdevices" / "d:");
    }

    void TearDown() override {
        if (!turn_ || !turn_->ok()) return;
        shell(in_quotes(windows::wine_run()) + " --prefix " + in_quotes(windows::prefix()) + " --stop");
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
        drive_.reset();
        turn_.reset();  // drive d: goes with the turn
    }

    // Xvfb on a display number of its own choosing, told on a pipe.
    void start_xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::dup2(fds[1], 3);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, std::size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos) display_ = first_line(number).insert(0, 1, ':');
    }

    std::string x(const std::string& command, int* status = nullptr) const {
        return shell("DISPLAY=" + display_ + " " + command + " 2>/dev/null", status);
    }

    // The id of the window titled exactly title, waiting up to seconds; "" if none.
    std::string find(const std::string& title, std::chrono::seconds seconds = 0s) const {
        const auto end = std::chrono::steady_clock::now() + seconds;
        while (true) {
            const std::string id = first_line(x("/usr/bin/xdotool search --name '^" + title + "$'"));
            if (!id.empty() || std::chrono::steady_clock::now() >= end || ended_) return id;
            std::this_thread::sleep_for(100ms);
        }
    }

    // Types keys into the window id, as the user would: a click on its title
    // bar first (Wine makes a window active on a click, not on the X focus
    // alone; there the click does nothing else), and the focus on it.
    void press(const std::string& id, const std::string& keys) const {
        x("/usr/bin/xdotool mousemove --window " + id + " 100 5 click 1");
        x("/usr/bin/xdotool windowfocus --sync " + id);
        x("/usr/bin/xdotool key " + keys);
    }

    // Where the saved bitmap (the chart's (10, 10) to (1000, 630)) stands in a
    // screenshot of window id: the offset of the client area within the
    // window's frame, found within a frame's width (-1 when it stands nowhere).
    std::pair<int, int> bitmap_in_window(const std::string& id, const Rgb& saved) const {
        const fs::path shot = drive_->root / "shot.xwd";
        int status = -1;
        x("/usr/bin/xwd -id " + id + " -silent -out " + in_quotes(shot), &status);
        if (status != 0) return {-1, -1};
        const Rgb screen = read_rgb(shot.string());
        for (int oy = 0; oy <= 64; ++oy)
            for (int ox = 0; ox <= 24; ++ox)
                if (screen.same_block(saved, ox + 10, oy + 10)) return {ox, oy};
        return {-1, -1};
    }

    // The Windows program under Wine at a console (a pseudo-terminal), with
    // the display: the stem is typed, with Enter, once the prompt shows, while
    // user() plays the user at the display. The terminal leaves a typed CR
    // alone: Wine's console takes CR for Enter, and a terminal that Wine has
    // not yet switched to its own mode would make it a line feed. Standard
    // error goes to a file, as in every run of the program here.
    dztest::RunResult run_at_console(const std::string& stem, const std::function<void()>& user) {
        dztest::RunOptions o;
        o.env = {"DISPLAY=" + display_, "WAYLAND_DISPLAY="};
        std::vector<std::string> env = dztest::detail::run_environment(drive_->root, o);
        std::vector<std::string> args = windows::program_command();
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path err = drive_->root / "stderr.txt";

        dztest::RunResult r;
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            termios t{};
            if (::tcgetattr(0, &t) != 0) ::_exit(126);
            t.c_iflag &= ~tcflag_t(ICRNL);
            if (::tcsetattr(0, TCSANOW, &t) != 0 || !dztest::detail::redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2))
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid < 0) {
            ADD_FAILURE() << "cannot start Wine on a terminal";
            return r;
        }
        ended_ = false;
        std::thread player(user);
        std::string shown;  // what the terminal showed, its control sequences left out
        bool typed = false, in_sequence = false, ended = false;
        int wstatus = 0;
        const auto deadline = std::chrono::steady_clock::now() + 180s;  // the prefix is made on first use
        while (!ended) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                for (ssize_t k = 0; k < n; ++k) {
                    r.out.push_back(buf[k]);
                    if (buf[k] == '\x1b') {
                        in_sequence = true;
                    } else if (in_sequence) {
                        in_sequence = !std::isalpha(static_cast<unsigned char>(buf[k]));
                    } else {
                        shown.push_back(buf[k]);
                    }
                }
            }
            if (!typed && shown.find("(xxx.txt):") != std::string::npos) {
                const std::string line = stem + "\r";
                typed = ::write(master, line.data(), line.size()) == ssize_t(line.size());
                EXPECT_TRUE(typed) << "cannot type on the terminal";
            }
            ended = ::waitpid(pid, &wstatus, WNOHANG) == pid;
            if (!ended && std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                r.timed_out = true;
                break;
            }
        }
        ::close(master);
        ended_ = true;
        player.join();
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.err = dztest::slurp(err);
        std::error_code ec;
        fs::remove(err, ec);
        EXPECT_TRUE(typed) << "no prompt on the console: " << shown;
        return r;
    }

    std::unique_ptr<windows::Turn> turn_;
    pid_t xvfb_ = -1;
    std::string display_;
    std::unique_ptr<dztest::Drive> drive_;
    std::atomic<bool> ended_{false};
};

}  // namespace

TEST_F(WindowsWindow, ShowsTheSavedBitmapAndNoKeepsItUntilTheUserClosesIt) {
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt", drive_->map() / "sample500.txt");
    std::string box, chart, kept;
    bool closed = false;
    std::pair<int, int> at{-1, -1};
    const dztest::RunResult r = run_at_console("sample500", [&] {
        box = find(kBox, 120s);
        if (box.empty()) return;
        chart = find("Unit 12 - Finished");
        press(box, "Return");  // the default button: No
        std::this_thread::sleep_for(1s);
        if (!find(kBox).empty()) return;
        kept = find("Unit 12 - Finished");
        if (kept.empty()) return;
        // The box has gone from in front of the chart: once repainted, the
        // window shows the saved pixels.
        const Rgb saved = read_rgb((drive_->map() / "sample500eig.bmp").string());
        for (int k = 0; k < 50 && at.first < 0 && saved.width > 0; ++k) {
            at = bitmap_in_window(kept, saved);
            if (at.first < 0) std::this_thread::sleep_for(200ms);
        }
        press(kept, "alt+F4");  // the user closes the window
        closed = true;
    });
    ASSERT_FALSE(box.empty()) << "no message box at the end of the run: " << r.err;
    EXPECT_FALSE(chart.empty()) << "no window titled \"Unit 12 - Finished\" while the box asked";
    ASSERT_FALSE(kept.empty()) << "the window did not stay open after No";
    EXPECT_GE(at.first, 0) << "the window never showed the saved bitmap's pixels";
    EXPECT_TRUE(closed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.timed_out) << "the run did not end when the user closed its window";
    EXPECT_TRUE(find("Unit 12 - Finished").empty());
}

// Yes in the box ends the run; so does closing the window while the box
// asks: there is nothing left to keep open.
TEST_F(WindowsWindow, YesOrClosingTheWindowEndsTheRun) {
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt", drive_->map() / "abc.txt");
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "the window closed");
        std::string box;
        const dztest::RunResult r = run_at_console("abc", [&] {
            box = find(kBox, 120s);
            if (box.empty()) return;
            if (yes) {
                press(box, "y");
            } else if (const std::string chart = find("Unit 12 - Finished"); !chart.empty()) {
                press(chart, "alt+F4");
            }
        });
        ASSERT_FALSE(box.empty()) << "no message box at the end of the run: " << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(fs::exists(drive_->map() / "abceig.bmp"));
        EXPECT_TRUE(find("Unit 12 - Finished").empty()) << "the window stayed";
        EXPECT_TRUE(find(kBox).empty()) << "the box stayed";
    }
}

TEST_F(WindowsWindow, AnErrorIsShownInABoxAndOnStandardError) {
    std::string box, chart;
    bool waited = false;
    const dztest::RunResult r = run_at_console("nosuch", [&] {
        box = find(kBox, 120s);
        if (box.empty()) return;
        std::this_thread::sleep_for(500ms);
        waited = !ended_;  // the run waits until the report has been read
        chart = first_line(x("/usr/bin/xdotool search --name '^Unit 12'"));
        press(box, "Return");
    });
    ASSERT_FALSE(box.empty()) << "the error was not shown in a box: " << r.err;
    EXPECT_TRUE(waited) << "the run ended while its error report was showing";
    EXPECT_TRUE(chart.empty()) << "a chart window came up for a file that does not exist";
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("file not found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nosuch.txt"), std::string::npos) << r.err;
}

// Standard input a file, on the display: nothing is asked and nothing waits
// for a click, neither at the end nor after an error.
TEST_F(WindowsWindow, AScriptedRunAsksNothing) {
    fs::copy_file(fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt", drive_->map() / "abc.txt");
    struct Case {
        const char* typed;
        bool ok;
    };
    for (const Case c : {Case{"abc\n", true}, Case{"nosuch\n", false}}) {
        SCOPED_TRACE(c.typed);
        dztest::RunOptions o;
        o.env = {"DISPLAY=" + display_, "WAYLAND_DISPLAY="};
        o.seconds = 180;
        const dztest::RunResult r =
            dztest::run(windows::program_command(), c.typed, drive_->root, o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status == 0, c.ok) << r.err;
        EXPECT_EQ(r.out.find("Exit Window?"), std::string::npos);
        if (!c.ok) {
            EXPECT_NE(r.err.find("file not found"), std::string::npos) << r.err;
        }
    }
}
