// The real window: under Xvfb the chart window shows exactly the pixels that
// the saved bitmap holds, and the end of the run asks its question at a
// terminal. Skipped, with a message, where Xvfb or its tools are missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kit_test_util.h"

namespace {

// A child process with its standard input and output on pipes. Ended by its
// own id when the test is done with it.
struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output

    static Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        int to[2];
        int from[2];
        Child c;
        if (::pipe(to) != 0 || ::pipe(from) != 0) return c;
        c.pid = ::fork();
        if (c.pid == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            ::close(to[1]);
            ::close(from[0]);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        c.in = to[1];
        c.out = from[0];
        return c;
    }
    // Reads standard output until `want` appears or the time runs out.
    std::string read_until(const std::string& want, int ms) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, std::size_t(n));
        }
        return got;
    }
    void say(const std::string& s) const { [[maybe_unused]] auto n = ::write(in, s.data(), s.size()); }
    // Waits for the end; -1 if it is still running after ms.
    int wait(int ms) {
        for (int t = 0; t < ms; t += 10) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        in = out = -1;
    }
};

const std::string kDemo = DZ_WINDOW_DEMO;

class Window : public testing::Test {
protected:
    void SetUp() override {
        xvfb_path_ = kittest::tool("Xvfb");
        xwd_ = kittest::tool("xwd");
        xwininfo_ = kittest::tool("xwininfo");
        convert_ = kittest::tool("convert");
        if (xvfb_path_.empty() || xwd_.empty() || xwininfo_.empty() || convert_.empty())
            GTEST_SKIP() << "Xvfb, xwd, xwininfo or ImageMagick is missing (scripts/install-deps installs xvfb, "
                            "x11-apps, x11-utils, imagemagick): the on-screen window is not tested";
        if (void* lib = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL); lib == nullptr)
            GTEST_SKIP() << "libSDL2 is missing: the on-screen window is not tested";
        xvfb_ = Child::spawn({xvfb_path_, "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        const std::string number = xvfb_.read_until("\n", 10000);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = number.substr(0, number.find('\n'));
        display_.insert(0, 1, ':');
        dir_ = kittest::temp_dir("window");
    }
    void TearDown() override { xvfb_.end(); }

    std::vector<std::string> env() const {
        std::vector<std::string> e{"DISPLAY=" + display_, "DEZADARI_DRIVE_D=" + dir_, "WAYLAND_DISPLAY="};
        // The sanitizer build's settings (make test-sanitize) reach the child too.
        for (const char* v : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "SDL_FRAMEBUFFER_ACCELERATION"})
            if (const char* value = std::getenv(v)) e.push_back(std::string(v) + "=" + value);
        return e;
    }

    std::string xvfb_path_, xwd_, xwininfo_, convert_, display_, dir_;
    Child xvfb_;
};

}  // namespace

TEST_F(Window, ShowsThePixelsOfTheSavedBitmap) {
    Child demo = Child::spawn({kDemo, "hold"}, env());
    const std::string ready = demo.read_until("\n", 10000);
    ASSERT_EQ(ready, "ready 1\n") << "the chart window did not come up on " << display_;
    // xwd's own -name does not find SDL's window (its title is a UTF-8
    // property); xwininfo does, and xwd takes the id.
    const std::string info =
        kittest::run(xwininfo_ + " -display " + display_ + " -name 'Unit 12' 2>&1 | awk '/Window id/ {print $4}'");
    const std::string id = info.substr(0, info.find('\n'));
    const std::string shot = dir_ + "/shot.xwd";
    int status = -1;
    if (!id.empty()) kittest::run(xwd_ + " -display " + display_ + " -id " + id + " -silent -out '" + shot + "'", &status);
    demo.say("\n");
    EXPECT_EQ(demo.wait(10000), 0);
    demo.end();
    ASSERT_EQ(status, 0) << "no screenshot of a window titled Unit 12 on " << display_ << ": "
                         << kittest::run(xwininfo_ + " -display " + display_ + " -root -tree 2>&1");

    const std::string screen =
        kittest::run(convert_ + " '" + shot + "' -crop 991x621+10+10 +repage -depth 8 rgb:-");
    const std::string saved = kittest::run(convert_ + " '" + dir_ + "/window.bmp' -depth 8 rgb:-");
    ASSERT_EQ(saved.size(), 991u * 621u * 3u);
    ASSERT_EQ(screen.size(), saved.size());
    std::size_t differ = 0;
    for (std::size_t k = 0; k < saved.size(); ++k) differ += screen[k] != saved[k];
    EXPECT_EQ(differ, 0u);
    // And the picture is not blank: it holds the three colours drawn on white.
    std::set<std::tuple<int, int, int>> colours;
    for (std::size_t k = 0; k + 2 < saved.size(); k += 3)
        colours.insert({std::uint8_t(saved[k]), std::uint8_t(saved[k + 1]), std::uint8_t(saved[k + 2])});
    EXPECT_EQ(colours, (std::set<std::tuple<int, int, int>>{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}}));
}

TEST_F(Window, AScriptedRunAsksNothingAndEnds) {
    Child demo = Child::spawn({kDemo}, env());  // standard input is a pipe, not a terminal
    EXPECT_EQ(demo.read_until("\n", 10000), "ready 1\n");
    EXPECT_EQ(demo.wait(10000), 0);
    const std::string rest = demo.read_until("never", 200);
    EXPECT_EQ(rest.find("Exit Window?"), std::string::npos) << rest;
    demo.end();
}

TEST_F(Window, AtATerminalTheRunAsksAndNoKeepsTheWindow) {
    const std::string script = kittest::tool("script");
    if (script.empty()) GTEST_SKIP() << "script (util-linux) is missing: no terminal for the question";
    // Yes: the run ends.
    {
        Child demo = Child::spawn({script, "-qfec", kDemo, "/dev/null"}, env());
        const std::string asked = demo.read_until("Exit Window?", 10000);
        EXPECT_NE(asked.find("ready 1"), std::string::npos) << asked;
        EXPECT_NE(asked.find("Program Terminated with exit code 0\r\nExit Window?"), std::string::npos) << asked;
        demo.say("y\n");
        EXPECT_EQ(demo.wait(10000), 0);
        demo.end();
    }
    // No, the default: the window stays open, titled as finished, until closed.
    {
        Child demo = Child::spawn({script, "-qfec", kDemo, "/dev/null"}, env());
        demo.read_until("Exit Window?", 10000);
        demo.say("\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(demo.wait(0), -1) << "the run ended although the answer was No";
        int status = 0;
        kittest::run(xwininfo_ + " -display " + display_ + " -name 'Unit 12 - Finished' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << "no window titled \"Unit 12 - Finished\"";
        demo.end();
    }
}
