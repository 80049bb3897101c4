// program_run.h - what the tests that run a built program share: a temporary
// folder standing for drive d:, a headless run with typed input and a time
// guard, a shell command's output.
//
// A run sees the test's own environment without DISPLAY, WAYLAND_DISPLAY,
// DEZADARI_DRIVE_D, LC_ALL and LANG, then DEZADARI_DRIVE_D at the drive, the
// chosen LC_ALL and any extra variables the test names (an inherited
// variable of the same name is dropped). Standard input, output and error go
// through files in the drive folder, removed after the run, unless the test
// names other files or closes them; run_on_terminal() puts input and output
// on a pseudo-terminal instead. Header only, no library to link. A run may
// be sent one signal after a time or once a condition holds. It leaves out
// pipes and interaction on purpose: the program reads its whole input
// and the tests read its whole output.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files_read.h"
#include "shell_command.h"
#include "temp_folder.h"

extern char** environ;

namespace dztest {

namespace fs = std::filesystem;

// A fresh folder TAG.XXXXXX in the system's temporary folder with data/map/
// below it, removed with everything in it when the Drive goes. Throws when
// the folder cannot be made.
class Drive : public TempFolder {
public:
    explicit Drive(const std::string& tag = "dz-test") : TempFolder(tag) { fs::create_directories(map()); }

    fs::path map() const { return root / "data" / "map"; }

    // Every entry below the data folder, as relative paths, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(map()))
            names.push_back(fs::relative(e.path(), map()).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct RunResult {
    int status = -1;         // the exit status, or 128 + the signal that ended the run
    bool timed_out = false;  // ended by the time guard
    std::string out, err;
};

struct RunOptions {
    std::string locale = "C.UTF-8";  // LC_ALL of the run
    std::vector<std::string> env;    // extra NAME=VALUE entries
    fs::path cwd;                    // working folder; empty: the test's own
    int seconds = 60;                // the time guard: the run is killed after this
    bool report_timeout = true;      // a killed run is a test failure here; false: the caller checks timed_out
    // The standard files, where a test wants other than the typed input and
    // the captured output: a path to open instead (a folder, /dev/full), or
    // the descriptor closed (as the shell's <&- and >&-).
    fs::path stdin_from, stdout_to;
    bool close_stdin = false, close_stdout = false;
    // A signal sent to the run once, this long after it started and as soon
    // as signal_when() (when given, asked while it runs) says so (0: none).
    int signal = 0;
    std::chrono::microseconds signal_after{0};
    std::function<bool()> signal_when;
};

namespace detail {

inline std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

inline std::vector<std::string> run_environment(const fs::path& drive, const RunOptions& o) {
    std::vector<std::string> dropped = {"DISPLAY", "WAYLAND_DISPLAY", "DEZADARI_DRIVE_D", "LC_ALL", "LANG"};
    for (const std::string& e : o.env) dropped.emplace_back(name_of(e));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (std::find(dropped.begin(), dropped.end(), name_of(v)) == dropped.end()) env.emplace_back(v);
    }
    env.push_back("DEZADARI_DRIVE_D=" + drive.string());
    env.push_back("LC_ALL=" + o.locale);
    env.insert(env.end(), o.env.begin(), o.env.end());
    return env;
}

inline bool redirect(const fs::path& p, int flags, int to) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::dup2(fd, to) == to;
    ::close(fd);
    return ok;
}

// The strings' characters for execve(), the list ended by a null; they live
// as long as the strings do.
inline std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace detail

// Runs args[0] with args, INPUT on standard input, drive d: at DRIVE (where
// the three standard files go too); waits at most o.seconds. A child that
// cannot set itself up exits 126, one that cannot start the program 127.
inline RunResult run(const std::vector<std::string>& args, const std::string& input, const fs::path& drive,
                     const RunOptions& o = {}) {
    const fs::path in = drive / "stdin.txt", out = drive / "stdout.txt", err = drive / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> env = detail::run_environment(drive, o), a = args;
    std::vector<char*> envp = detail::pointers(env), argv = detail::pointers(a);

    const fs::path in_path = o.stdin_from.empty() ? in : o.stdin_from;
    const fs::path out_path = o.stdout_to.empty() ? out : o.stdout_to;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!detail::redirect(in_path, O_RDONLY, 0) || !detail::redirect(out_path, O_WRONLY | O_CREAT | O_TRUNC, 1) ||
            !detail::redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2) || (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0))
            ::_exit(126);
        if (o.close_stdin) ::close(0);
        if (o.close_stdout) ::close(1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    RunResult r;
    int wstatus = 0;
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(errno);
    } else {
        const auto started = std::chrono::steady_clock::now();
        const auto deadline = started + std::chrono::seconds(o.seconds);
        bool signalled = o.signal == 0;
        while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (!signalled && std::chrono::steady_clock::now() >= started + o.signal_after &&
                (!o.signal_when || o.signal_when())) {
                ::kill(pid, o.signal);
                signalled = true;
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                r.timed_out = true;
                if (o.report_timeout)
                    ADD_FAILURE() << "the program did not end within "
                                  << (o.seconds == 60 ? std::string("a minute") : std::to_string(o.seconds) + " s");
                break;
            }
            std::this_thread::sleep_for(signalled ? std::chrono::microseconds(2000) : std::chrono::microseconds(50));
        }
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    r.out = slurp(out);
    r.err = slurp(err);
    std::error_code ec;
    fs::remove(in, ec);
    fs::remove(out, ec);
    fs::remove(err, ec);
    return r;
}

// Runs args[0] as run() does, but with standard input and output on a new
// pseudo-terminal (standard error still goes to a file), as at a terminal:
// INPUT is typed there at once, and r.out is everything the terminal showed
// (the typed echo included, line ends as CR LF).
inline RunResult run_on_terminal(const std::vector<std::string>& args, const std::string& input,
                                 const fs::path& drive, const RunOptions& o = {}) {
    const fs::path err = drive / "stderr.txt";
    std::vector<std::string> env = detail::run_environment(drive, o), a = args;
    std::vector<char*> envp = detail::pointers(env), argv = detail::pointers(a);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (!detail::redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2) || (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    RunResult r;
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << args[0] << " on a terminal: " << std::strerror(errno);
        return r;
    }
    if (!input.empty() && ::write(master, input.data(), input.size()) != ssize_t(input.size()))
        ADD_FAILURE() << "cannot type on the terminal";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    int wstatus = 0;
    bool ended = false;
    while (!ended) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) r.out.append(buf, std::size_t(n));
        }
        ended = ::waitpid(pid, &wstatus, WNOHANG) == pid;
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            r.timed_out = true;
            if (o.report_timeout) ADD_FAILURE() << "the program did not end within " << o.seconds << " s";
            break;
        }
    }
    for (char buf[4096];;) {  // what it wrote just before it ended
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, std::size_t(n));
    }
    ::close(master);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.err = slurp(err);
    std::error_code ec;
    fs::remove(err, ec);
    return r;
}

// A locale compiled by localedef into folder (a run finds it through
// LOCPATH=folder), from the locale source and the character map, as name;
// false when it cannot be made (no localedef, or no such source).
inline bool make_locale(const fs::path& folder, const std::string& source, const std::string& charmap,
                        const std::string& name) {
    fs::create_directories(folder);
    const std::string make = "localedef -i '" + source + "' -f '" + charmap + "' --no-warnings=ascii '" +
                             (folder / name).string() + "' > /dev/null 2>&1";
    // It warns about a charmap that is not a superset of ASCII (Shift JIS);
    // the locale is made all the same.
    [[maybe_unused]] const int status = std::system(make.c_str());
    return fs::exists(folder / name);
}

// The built program (DZ_PROGRAM), headless, with drive d: at D.
inline RunResult run_program(const Drive& d, const std::string& input, const RunOptions& o = {}) {
    return run({DZ_PROGRAM}, input, d.root, o);
}

}  // namespace dztest
