// platform_posix.cpp - the system services of platform.h on Linux and other
// POSIX systems, and the atomic file writes of files.h.
#include "platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "files.h"

namespace kit::platform {

// ---------------------------------------------------------------- files read

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(handle_);
}

InputFile::Opened InputFile::open(const std::string& path) {
    // O_NONBLOCK so that a pipe standing in the file's place cannot hold the
    // open forever.
    handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle_ >= 0) return Opened::OK;
    error_ = errno;
    return error_ == ENOENT || error_ == ENOTDIR ? Opened::NOT_FOUND : Opened::FAILED;
}

bool InputFile::kind(Kind& kind) {
    struct stat st {};
    if (::fstat(handle_, &st) != 0) {
        error_ = errno;
        return false;
    }
    kind = S_ISREG(st.st_mode) ? Kind::REGULAR : S_ISDIR(st.st_mode) ? Kind::FOLDER : Kind::OTHER;
    return true;
}

long InputFile::read_at(std::uint64_t at, void* data, std::size_t n) {
    const ssize_t got = ::pread(handle_, data, n, off_t(at));
    if (got < 0) error_ = errno;
    return long(got);
}

bool InputFile::seek(std::uint64_t at) { return ::lseek(handle_, off_t(at), SEEK_SET) >= 0; }

PathKind path_kind(const std::string& path, int& err) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return PathKind::NONE;
    }
    return S_ISREG(st.st_mode) ? PathKind::REGULAR : S_ISDIR(st.st_mode) ? PathKind::FOLDER : PathKind::OTHER;
}

bool file_identity(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    identity = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

std::string name_key(std::string_view name) { return std::string(name); }

bool is_unmatched_pattern(std::string_view) { return false; }

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

long write(int handle, const void* data, std::size_t n, int& err) {
    while (true) {
        const ssize_t put = ::write(handle, data, n);
        if (put > 0) return long(put);
        if (put < 0 && errno == EINTR) continue;
        err = put < 0 ? errno : ENOSPC;
        return -1;
    }
}

std::FILE* scratch_file() { return std::tmpfile(); }

long read(int handle, void* data, std::size_t n, int& err) {
    while (true) {
        const ssize_t got = ::read(handle, data, n);
        if (got >= 0) return long(got);
        if (errno != EINTR) {
            err = errno;
            return -1;
        }
    }
}

// ---------------------------------------------------------------- standard streams

int standard_input() { return STDIN_FILENO; }

bool wait_for_input(int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

bool stdout_is_pipe() {
    struct stat st {};
    return ::fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

unsigned stderr_columns() {
    winsize w{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 ? w.ws_col : 0;
}

void write_line(std::FILE* stream, std::string_view line) {
    flockfile(stream);
    fwrite_unlocked(line.data(), 1, line.size(), stream);
    putc_unlocked('\n', stream);
    funlockfile(stream);
}

// A terminal takes bytes: the program's texts are converted, where they need
// it, before they are written (console.cpp).
bool stdout_takes_characters() { return false; }

void write_console_line(std::span<const LinePiece> pieces) {
    flockfile(stdout);
    for (const LinePiece& p : pieces) fwrite_unlocked(p.bytes.data(), 1, p.bytes.size(), stdout);
    putc_unlocked('\n', stdout);
    funlockfile(stdout);
}

bool write_console_text(std::FILE*, std::string_view, bool) { return false; }

StderrAside::StderrAside() {
    std::fflush(stderr);
    held_ = ::memfd_create("sdl-start", MFD_CLOEXEC);
    saved_ = held_ < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || ::dup2(held_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        saved_ = -1;
    }
}

void StderrAside::restore(bool keep) {
    if (saved_ >= 0) {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        char buf[4096];
        ssize_t n = 0;
        for (off_t at = 0; keep && (n = ::pread(held_, buf, sizeof buf, at)) > 0; at += n)
            if (::write(STDERR_FILENO, buf, std::size_t(n)) < 0) break;
    }
    if (held_ >= 0) ::close(held_);
    held_ = -1;
}

void open_closed_standard_files() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {  // only when a lower one could not be opened either
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

int standard_output_error() { return ::write(STDOUT_FILENO, "", 0) < 0 ? errno : EIO; }

// ---------------------------------------------------------------- characters

std::string terminal_charset() { return nl_langinfo(CODESET); }

bool cp932_to_utf8(std::string_view bytes, std::string& out) {
    // One converter for the process, used under its lock: iconv keeps its
    // shift state in the descriptor, so two threads must not convert at once.
    // The program converts only its few banner texts, so the lock is never
    // contended for long.
    static const iconv_t cd = iconv_open("UTF-8", "CP932");
    static std::mutex cd_lock;
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // The program's texts are short; a CP932 character of 2 bytes becomes
    // at most 3 bytes of UTF-8, one byte at most 3 as well.
    char converted[1024];
    if (bytes.size() * 3 > sizeof converted) return false;
    const std::lock_guard lock(cd_lock);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    char* in = const_cast<char*>(bytes.data());     // iconv's signature wants char**
    std::size_t in_left = bytes.size();
    char* to = converted;
    std::size_t out_left = sizeof converted;
    if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1)) return false;
    out.append(converted, static_cast<std::size_t>(to - converted));
    return true;
}

std::size_t char_length(std::string_view text, std::size_t at) {
    std::mbstate_t state{};
    const std::size_t n = std::mbrlen(text.data() + at, text.size() - at, &state);
    if (n == static_cast<std::size_t>(-2)) return 0;
    return n == 0 || n > text.size() - at ? 1 : n;
}

// ---------------------------------------------------------------- memory

namespace {
constexpr std::size_t kPage = 4096;
std::size_t rounded(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }
}  // namespace

void* allocate_pages(std::size_t bytes) {
    void* p = ::mmap(nullptr, rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // No MADV_HUGEPAGE: measured here, the kernel's compaction for a huge
    // page now and then stalls the first clear by some 20 ms.
    return p == MAP_FAILED ? nullptr : p;
}

void free_pages(void* p, std::size_t bytes) { ::munmap(p, rounded(bytes)); }

void release_free_memory() {
#ifdef __GLIBC__
    (void)::malloc_trim(0);
#endif
}

// ---------------------------------------------------------------- libraries

void* open_library(const char* name) { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* library_symbol(void* lib, const char* name) { return ::dlsym(lib, name); }

// ---------------------------------------------------------------- processes

unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void set_environment(const char* name, const char* value) { ::setenv(name, value, 1); }

int closed_pipe_signal() { return SIGPIPE; }

namespace {

// The characters of text in the locale's character set; a byte that starts
// no valid character (a NUL, which ends no text here, among them) becomes
// the Latin-1 character of its value, or replacement when that is not 0.
std::u32string locale_characters(std::string_view text, char32_t replacement) {
    std::u32string out;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, text.data() + at, text.size() - at, &state);
        if (n == 0 || n > text.size() - at) {  // invalid, cut short, or a NUL
            out.push_back(replacement != 0 ? replacement : static_cast<unsigned char>(text[at]));
            state = std::mbstate_t{};
            ++at;
            continue;
        }
        out.push_back(static_cast<char32_t>(wc));
        at += n;
    }
    return out;
}

}  // namespace

std::u32string text_characters(std::string_view text) { return locale_characters(text, 0); }

std::u32string path_characters(std::string_view path) { return locale_characters(path, U'\uFFFD'); }

// ---------------------------------------------------------------- file names

std::vector<std::string> command_line(int argc, char** argv) { return {argv, argv + argc}; }

bool typed_name_path(std::string_view name, std::string& path) {
    path = name;
    return true;
}

std::filesystem::path filesystem_path(const std::string& path) { return path; }

std::string path_string(const std::filesystem::path& path) { return path.string(); }

std::string generic_path_string(const std::filesystem::path& path) { return path.generic_string(); }

std::string drive_d_folder() {
    const char* drive = std::getenv("DEZADARI_DRIVE_D");
    std::string folder = (drive != nullptr && *drive != '\0') ? drive : "/mnt/d";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string_view path_separators() { return "/"; }

void on_stop_signals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // reads and writes of the files in flight go on
    for (const int s : {SIGINT, SIGTERM, SIGPIPE}) ::sigaction(s, &sa, nullptr);
    // A hangup the program was started with ignored (nohup) stays ignored.
    struct sigaction hangup {};
    if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) ::sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace kit::platform

// ---------------------------------------------------------------- the atomic write

namespace kit::detail {

namespace {


// The temporary file a signal must not leave behind. Its path is prepared
// before the file is made, so the handler only unlinks a ready string,
// restores the default disposition and raises the signal again: nothing but
// async-signal-safe calls.
// The flag is a lock-free atomic, so that the handler may read it on any
// thread and sees the whole path once it sees the flag.
//
// The file is removed, and the program ended, only on the writing thread:
// while its handler runs, the writer is held, so it cannot make the file
// after the unlink, nor finish without it and carry on. A signal that the
// system hands to another thread is passed on to the writer there. The
// count of such hand-overs in progress lets the guard wait, as it ends,
// until none is left that could still name its thread. A signal that finds
// no write on (it came as one ended) ends the program on its own thread,
// and the ending flag keeps the next write from beginning meanwhile: the
// handler sets it before it looks for a write, a write sets g_guarding
// before it looks at the flag, so one of the two sees the other.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_doomed_path[4096];
std::atomic<bool> g_doomed_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flag");
pthread_t g_writer;                     // the guarded write's thread, while g_guarding
std::atomic<bool> g_guarding{false};
std::atomic<bool> g_ending{false};
std::atomic<int> g_handing_over{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler counts");
std::mutex g_guarded_write;  // held by the one write that the handler guards

extern "C" void remove_temporary_and_end(int sig) {
    g_ending.store(true);
    ++g_handing_over;
    if (g_guarding.load() && !::pthread_equal(::pthread_self(), g_writer)) {
        const int saved_errno = errno;  // for the thread that goes on
        (void)::pthread_kill(g_writer, sig);
        --g_handing_over;
        errno = saved_errno;
        return;
    }
    --g_handing_over;
    if (g_guarding.load() && g_doomed_armed.load(std::memory_order_acquire)) ::unlink(g_doomed_path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // the usual end of that signal: status 128 + sig
}

// While it lives, SIGINT, SIGTERM and SIGHUP remove the temporary file
// named by arm() (made or not yet) before they end the program, on whatever
// thread they arrive; the guard lives on the writing thread. A signal the
// program was started with ignored stays ignored.
class TemporaryGuard {
public:
    TemporaryGuard() {
        g_writer = ::pthread_self();
        g_guarding.store(true);
        while (g_ending.load()) ::pause();  // a signal is ending the program: this write does not begin
        struct sigaction act {};
        act.sa_handler = remove_temporary_and_end;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;  // a thread that hands a signal over goes on with what it did
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k) {
            if (::sigaction(kEndingSignals[k], nullptr, &old_[k]) != 0 || old_[k].sa_handler == SIG_IGN) continue;
            installed_[k] = ::sigaction(kEndingSignals[k], &act, nullptr) == 0;
        }
    }
    ~TemporaryGuard() {
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k)
            if (installed_[k]) ::sigaction(kEndingSignals[k], &old_[k], nullptr);
        // A hand-over that saw the guard still on names this thread: it is
        // let through before the thread may end.
        g_guarding.store(false);
        while (g_handing_over.load() != 0) std::this_thread::yield();
        g_doomed_armed.store(false, std::memory_order_release);
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

    // The path the handler removes; called before the file is made, so that
    // no moment of its life is left unguarded.
    void arm(const std::string& temp) {
        g_doomed_armed.store(false, std::memory_order_release);
        if (temp.size() >= sizeof g_doomed_path) return;  // too long to hold: left unguarded
        std::memcpy(g_doomed_path, temp.c_str(), temp.size() + 1);
        g_doomed_armed.store(true, std::memory_order_release);
    }

private:
    struct sigaction old_[std::size(kEndingSignals)] {};
    bool installed_[std::size(kEndingSignals)] = {};
};

// True when the user belongs to group gid (as the effective or a supplementary group).
bool in_group(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(n > 0 ? n : 0));
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
}

// Whether the user may replace an existing file of that status. The
// permission bits decide, as they would for the user's own programs: the
// owner's bit for the owner, the group's for a member of the file's group,
// the others' for everyone else (the super-user included, who could write it
// anyway).
bool may_replace(const struct stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    if (in_group(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// The folder part of path, its slash included; empty for a bare name.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where path leads, its symbolic links followed one by one (a link to
// nothing leads to the file it names, which the write then makes). 0, or the
// errno value of the failure.
int follow_links(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        char link[4096];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0) return errno;
        if (std::size_t(n) >= sizeof link) return ENAMETOOLONG;
        const std::string to(link, std::size_t(n));
        target = to.front() == '/' ? to : folder_of(target) + to;
    }
    return ELOOP;
}

// Makes a fresh temporary file in folder dir (named in temp, and armed in
// guard first when there is one); its descriptor, or -1 with errno set.
int make_temporary(const std::string& dir, std::string& temp, TemporaryGuard* guard) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = dir + files::staging::next_temporary_name();
        if (guard != nullptr) guard->arm(temp);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes through a sink on fd and closes it; 0, or the errno value of the
// failure (-1 when produce failed on its own). Twin of files_win32.cpp's, and
// failure_text below too: the two systems' writes fail in the same words.
int write_and_close(int fd, const std::function<bool(ByteSink&)>& produce) {
    FileSink sink(fd);
    const bool ok = produce(sink) && sink.flush();
    int err = ok ? 0 : sink.error() != 0 ? sink.error() : -1;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

std::string failure_text(int err) { return err > 0 ? std::strerror(err) : "the data could not be written"; }

// Prepares the file at path (see files.h), the temporary file armed in
// guard when there is one. Twin of files_win32.cpp's stage_with: the same steps
// (where the path leads, a straight write, the older file's rights, the
// temporary written and closed), each in its system's calls.
bool stage_with(const std::string& path, const std::function<bool(ByteSink&)>& produce, std::uint64_t size,
                files::staging::Staged& s, std::string& reason, TemporaryGuard* guard) {
    s = {};
    if (const int err = follow_links(path, s.target); err != 0) {
        reason = std::strerror(err);
        return false;
    }
    struct stat st {};
    if (::stat(s.target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            // A FIFO, a device: written straight into by put().
            files::staging::StringSink sink(s.bytes);
            if (produce(sink)) return true;
            reason = failure_text(-1);
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            if (!may_replace(st)) {
                reason = "permission denied";
                return false;
            }
            s.existed = true;
            s.kept = st.st_mode & 0777;
        }
        // A folder: the rename says why it stays.
    }
    const int fd = make_temporary(folder_of(s.target), s.temp, guard);
    if (fd < 0) {
        reason = std::strerror(errno);
        s.temp.clear();
        return false;
    }
    // The replaced file's permissions carry over (a private bitmap stays
    // private); a new file has the usual mode from the umask.
    if (s.existed) (void)::fchmod(fd, mode_t(s.kept));
#ifdef FALLOC_FL_KEEP_SIZE
    // The blocks reserved up front, the file's length left to the writes. A
    // file system that delays allocation (ext4) otherwise allocates and starts
    // writing back the whole file inside the rename over an existing one, its
    // guard for programs that replace files without fsync: measured here,
    // 1.9 ms of the rename instead of 0.5. The reservation is only a hint, so
    // its failure is ignored (the writes report any real one). It gives no
    // durability either way: this writer does not fsync (see files.h).
    if (size > 0) (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
#else
    (void)size;
#endif
    if (const int err = write_and_close(fd, produce); err != 0) {
        ::unlink(s.temp.c_str());
        s.temp.clear();
        reason = failure_text(err);
        return false;
    }
    return true;
}

}  // namespace

// Twin of files_win32.cpp's: the same turns, staging, stale temporaries' removal and
// put (files.h); what differs is how each system's stop meets the write.
bool write_file_atomically(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                           std::string& reason, std::uint64_t size, StopSignals signals) {
    // The handler has one path to remove: guarded writes take turns.
    std::unique_lock<std::mutex> guarded_turn;
    std::optional<TemporaryGuard> guard;
    if (signals == StopSignals::REMOVE_TEMPORARY) {
        guarded_turn = std::unique_lock(g_guarded_write);
        guard.emplace();
    }
    files::staging::Staged s;
    if (!stage_with(path, produce, size, s, reason, guard ? &*guard : nullptr)) return false;
    files::remove_stale_temporaries(folder_of(s.target));
    reason = files::staging::put(s);
    files::staging::discard(s);
    return reason.empty();
}

}  // namespace kit::detail

namespace kit::files {

bool is_standard_output(const std::string& path) {
    struct stat named {}, out {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
           named.st_ino == out.st_ino;
}

namespace staging {

bool stage(const std::string& path, const std::function<bool(ByteSink&)>& produce, std::uint64_t size, Staged& s,
           std::string& reason) {
    return detail::stage_with(path, produce, size, s, reason, nullptr);
}

std::string keep_old(Staged& s) {
    if (!s.existed || s.temp.empty()) return {};
    const std::string dir = detail::folder_of(s.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        s.backup = dir + next_temporary_name();
        if (::link(s.target.c_str(), s.backup.c_str()) == 0) return {};
        if (errno != EEXIST) break;
    }
    s.backup.clear();
    if (errno == ENOENT) {  // the older file went meanwhile: nothing to keep
        s.existed = false;
        return {};
    }
    // A file system without hard links: a copy.
    const int from = ::open(s.target.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return std::strerror(errno);
    const int to = detail::make_temporary(dir, s.backup, nullptr);
    if (to < 0) {
        const int err = errno;
        ::close(from);
        s.backup.clear();
        return std::strerror(err);
    }
    (void)::fchmod(to, mode_t(s.kept));
    const int err = detail::write_and_close(to, [&](ByteSink& sink) {
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(from, buf, sizeof buf);
            if (n <= 0) return n == 0;
            if (!sink.write(buf, std::size_t(n))) return false;
        }
    });
    ::close(from);
    if (err == 0) return {};
    ::unlink(s.backup.c_str());
    s.backup.clear();
    return "cannot keep the older file: " + detail::failure_text(err);
}

std::string put(Staged& s) {
    if (!s.temp.empty()) {
        if (::rename(s.temp.c_str(), s.target.c_str()) != 0) return std::strerror(errno);
        s.placed = true;
        return {};
    }
    // Straight into a FIFO or a device. Opened without waiting, so that a
    // FIFO nobody reads cannot hold the program; then written at the
    // reader's pace.
    const int fd = ::open(s.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        const bool fifo = ::stat(s.target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        return err == ENXIO && fifo ? "no process reads from it" : std::strerror(err);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const int err = detail::write_and_close(fd, [&](ByteSink& sink) { return sink.write(s.bytes.data(), s.bytes.size()); });
    return err == 0 ? std::string() : detail::failure_text(err);
}

void put_back(Staged& s) {
    if (!s.placed) return;
    if (!s.backup.empty()) {
        if (::rename(s.backup.c_str(), s.target.c_str()) == 0) s.backup.clear();
    } else {
        ::unlink(s.target.c_str());
    }
    s.placed = false;
}

void discard(Staged& s) {
    if (!s.placed && !s.temp.empty()) ::unlink(s.temp.c_str());
    if (!s.backup.empty()) ::unlink(s.backup.c_str());
    s.temp.clear();
    s.backup.clear();
}

std::uint64_t current_process() { return std::uint64_t(::getpid()); }

bool process_ended(std::uint64_t pid) {
    // 0 is no writer's number (and would ask about the whole process group).
    if (pid == 0) return false;
    if (pid > std::uint64_t(std::numeric_limits<pid_t>::max())) return true;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace staging

}  // namespace kit::files
