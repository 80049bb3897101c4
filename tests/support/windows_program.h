// windows_program.h - what the tests of the Windows program share: where the
// program is, the one Wine prefix they all run it in, the turn each test
// takes of that prefix, and the one reason to skip.
//
// The program's path comes from the build (the CMake variable
// DEZADARI_WINDOWS_PROGRAM, which the Makefile's test targets set from its
// WINDOWS_BUILD; <source>/build-windows/dezadari.exe when not given). The prefix (some 700 MB, made on first use by
// scripts/wine-run) lies beside the program and serves every build folder's
// tests of it. Drive d: of the prefix is one symbolic link and the wine
// server keeps the display it first met, so a test holds a Turn for as long
// as it uses the prefix: tests of every build and every test process take
// turns, and each turn begins and ends with no server running. Header only.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "program_run.h"

#ifndef DEZADARI_WINDOWS_PROGRAM
#error "DEZADARI_WINDOWS_PROGRAM, the Windows program's path, comes from tests/e2e/CMakeLists.txt"
#endif

namespace dztest::windows {

namespace fs = std::filesystem;

// The cross-built program the tests run under Wine.
inline fs::path program() { return fs::path(DEZADARI_WINDOWS_PROGRAM); }

// scripts/wine-run, which makes the prefix and runs a program in it.
inline fs::path wine_run() { return fs::path(DZ_SOURCE_DIR) / "scripts" / "wine-run"; }

// The one prefix of every test of the program.
inline fs::path prefix() { return program().parent_path() / "wine-tests"; }

// The program's path as Wine's drive Z: (the root folder) names it.
inline std::string program_on_drive_z() {
    std::string path = "Z:" + program().string();
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Why the Windows program cannot be tested here, with the tools the test
// needs beyond Wine (each looked for in /usr/bin); empty when it can.
inline std::string why_skip(std::initializer_list<const char*> tools = {}) {
    if (!fs::exists(program())) return program().string() + " is not built (make windows)";
    if (!fs::exists("/usr/bin/wine") || !fs::exists("/usr/bin/wineserver"))
        return "wine is not installed (scripts/install-deps)";
    for (const char* t : tools)
        if (!fs::exists(fs::path("/usr/bin") / t)) return std::string(t) + " is not installed (scripts/install-deps)";
    return {};
}

// The command that runs wine-run in the prefix with args after it.
inline std::vector<std::string> wine_command(const std::vector<std::string>& args) {
    std::vector<std::string> command = {wine_run().string(), "--prefix", prefix().string()};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// The command that runs the program under Wine with args.
inline std::vector<std::string> program_command(const std::vector<std::string>& args = {}) {
    std::vector<std::string> with_program = {program().string()};
    with_program.insert(with_program.end(), args.begin(), args.end());
    return wine_command(with_program);
}

// wine-run with args in the prefix (--start, --stop, a program), from the
// folder dir, its standard files in dir; a prefix not yet made is made first,
// so the run may take minutes.
inline RunResult wine(const std::vector<std::string>& args, const std::string& input, const fs::path& dir,
                      RunOptions o = {}) {
    if (o.cwd.empty()) o.cwd = dir;
    if (o.seconds == RunOptions{}.seconds) o.seconds = 300;
    return run(wine_command(args), input, dir, o);
}

// The prefix taken for one test while the Turn lives: the lock file beside
// the prefix held, and any server of the prefix ended when the turn begins
// and when it ends (a server left by a test of the same process is ended
// too: flock is taken per open file, so a second Turn of one process waits
// for the first to go). ok() is false when the lock cannot be had; why()
// then says so.
class Turn {
public:
    Turn() {
        std::error_code ec;
        fs::create_directories(prefix().parent_path(), ec);
        const std::string lock = prefix().string() + ".tests.lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            why_ = "cannot take the lock " + lock + ": " + std::strerror(errno);
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return;
        }
        end_server();
    }
    ~Turn() {
        if (fd_ < 0) return;
        end_server();
        std::error_code ec;
        fs::remove(prefix() / "dosdevices" / "d:", ec);
        ::close(fd_);  // the lock goes with it
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }

    // Points drive d: of the prefix at root, making the prefix first when it
    // is not there yet (a link left in a prefix not yet made holds its making
    // up for minutes); false when it cannot be made.
    bool point_drive_d(const fs::path& root) const {
        std::error_code ec;
        fs::remove(prefix() / "dosdevices" / "d:", ec);
        if (!fs::exists(prefix() / ".dz-ready") && wine({"cmd", "/c", "exit"}, "", root).status != 0) return false;
        fs::create_directory_symlink(root, prefix() / "dosdevices" / "d:", ec);
        return !ec;
    }

private:
    // Its output goes to files, not to ctest's pipe, which a lingering server
    // would hold open.
    static void end_server() {
        Drive scratch("dz-win-turn");
        wine({"--stop"}, "", scratch.root);
    }

    int fd_ = -1;
    std::string why_;
};

// The program with args under Wine from the folder dir (its standard files
// there too), in a turn of the prefix of its own; a turn that cannot be had
// is a test failure.
inline RunResult run_program(const std::vector<std::string>& args, const fs::path& dir, RunOptions o = {}) {
    const Turn turn;
    if (!turn.ok()) ADD_FAILURE() << turn.why();
    std::vector<std::string> with_program = {program().string()};
    with_program.insert(with_program.end(), args.begin(), args.end());
    return wine(with_program, "", dir, o);
}

}  // namespace dztest::windows
