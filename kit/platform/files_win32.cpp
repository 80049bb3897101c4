// files_win32.cpp - the files and file names of platform.h on Windows, and
// the atomic file writes of files.h.
//
// Paths arrive as UTF-8 (the command line's arguments are read as UTF-16 and
// converted, the dialogue's names are converted from the console's code page
// by typed_name_path) and go to the system through its wide-character
// functions, so that any name the file system holds can be opened and made.
// Files go through the C run-time's descriptors, always in binary mode, so
// that a CR LF and a Ctrl-Z of a data file are data as on Linux.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "console_win32.h"

namespace kit::platform {

namespace {

constexpr int kReadFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;

// Bytes of code page cp as UTF-16; false when they are no text of it.
bool to_wide(UINT cp, std::string_view bytes, std::wstring& wide) {
    wide.clear();
    if (bytes.empty()) return true;
    if (bytes.size() > INT_MAX) return false;
    const int n = static_cast<int>(bytes.size());
    DWORD flags = MB_ERR_INVALID_CHARS;
    int need = ::MultiByteToWideChar(cp, flags, bytes.data(), n, nullptr, 0);
    if (need <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {  // a code page that cannot check its bytes
        flags = 0;
        need = ::MultiByteToWideChar(cp, flags, bytes.data(), n, nullptr, 0);
    }
    if (need <= 0) return false;
    wide.resize(static_cast<std::size_t>(need));
    return ::MultiByteToWideChar(cp, flags, bytes.data(), n, wide.data(), need) == need;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int n = static_cast<int>(wide.size());
    const int need = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return {};
    std::string out(static_cast<std::size_t>(need), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), need, nullptr, nullptr);
    return out;
}

// The errno value of a system error code, for the messages' strerror().
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

// A UTF-8 path as the system's wide name, its slashes made backslashes
// (Wine's ReplaceFileW refuses a name with slashes as an invalid one); false
// (err set) when it is no UTF-8.
bool wide_path(const std::string& path, std::wstring& wide, int& err) {
    if (!to_wide(CP_UTF8, path, wide)) {
        err = EILSEQ;
        return false;
    }
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return true;
}

}  // namespace

// ---------------------------------------------------------------- files read

InputFile::~InputFile() {
    if (handle_ >= 0) ::_close(handle_);
}

InputFile::Opened InputFile::open(const std::string& path) {
    std::wstring wide;
    if (!wide_path(path, wide, error_)) return Opened::FAILED;
    // The C run-time cannot open a folder at all: said so in its own words.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error_ = EISDIR;
        return Opened::FAILED;
    }
    handle_ = ::_wopen(wide.c_str(), kReadFlags);
    if (handle_ >= 0) return Opened::OK;
    error_ = errno;
    return error_ == ENOENT || error_ == ENOTDIR ? Opened::NOT_FOUND : Opened::FAILED;
}

bool InputFile::kind(Kind& kind) {
    struct _stat64 st {};
    if (::_fstat64(handle_, &st) != 0) {
        error_ = errno;
        return false;
    }
    kind = (st.st_mode & _S_IFMT) == _S_IFREG   ? Kind::REGULAR
           : (st.st_mode & _S_IFMT) == _S_IFDIR ? Kind::FOLDER
                                                : Kind::OTHER;
    return true;
}

long InputFile::read_at(std::uint64_t at, void* data, std::size_t n) {
    // No positioned read in the C run-time: the position is restored after.
    const long long was = ::_telli64(handle_);
    if (was < 0 || ::_lseeki64(handle_, static_cast<long long>(at), SEEK_SET) < 0) {
        error_ = errno;
        return -1;
    }
    const int got = ::_read(handle_, data, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
    if (got < 0) error_ = errno;
    (void)::_lseeki64(handle_, was, SEEK_SET);
    return got;
}

bool InputFile::seek(std::uint64_t at) { return ::_lseeki64(handle_, static_cast<long long>(at), SEEK_SET) >= 0; }

PathKind path_kind(const std::string& path, int& err) {
    std::wstring wide;
    if (!wide_path(path, wide, err)) return PathKind::NONE;
    struct _stat64 st {};
    if (::_wstat64(wide.c_str(), &st) == 0) {
        const auto type = st.st_mode & _S_IFMT;
        return type == _S_IFREG ? PathKind::REGULAR : type == _S_IFDIR ? PathKind::FOLDER : PathKind::OTHER;
    }
    // _wstat64 refuses a folder's name written with a slash at its end
    // ("charts/"); the attributes know it.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        err = errno_of(::GetLastError());
        return PathKind::NONE;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::FOLDER : PathKind::OTHER;
}

bool file_identity(const std::string& path, FileIdentity& identity) {
    std::wstring wide;
    int err = 0;
    if (!wide_path(path, wide, err)) return false;
    // A folder named with a separator at its end ("charts\" or "charts/")
    // is opened without it (Wine refuses it), a drive's root ("c:\") as it is.
    while (wide.size() > 1 && wide.back() == L'\\' && wide[wide.size() - 2] != L':') wide.pop_back();
    // No access asked, every kind of sharing allowed: the handle only reads
    // what the file is, even while another program holds it open; backup
    // semantics open a folder too.
    const HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!ok) return false;
    identity = {info.dwVolumeSerialNumber, std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

std::string name_key(std::string_view name) {
    std::wstring wide;
    if (name.empty() || !to_wide(CP_UTF8, name, wide) || wide.size() > INT_MAX) return std::string(name);
    // The invariant locale's upper case, as the file system folds names,
    // whatever the user's language.
    const int n = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), n, upper.data(), n) != n)
        return std::string(name);
    return to_utf8(upper);
}

bool is_unmatched_pattern(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/:");
    return path.find_first_of("*?", cut == std::string_view::npos ? 0 : cut + 1) != std::string_view::npos;
}

bool remove_file(const std::string& path) {
    std::wstring wide;
    int err = 0;
    return wide_path(path, wide, err) && ::DeleteFileW(wide.c_str()) != 0;
}

long write(int handle, const void* data, std::size_t n, int& err) {
    const int put = ::_write(handle, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
    if (put > 0) return put;
    err = put < 0 ? errno : ENOSPC;
    return -1;
}

std::FILE* scratch_file() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return nullptr;
    wchar_t name[MAX_PATH];
    if (::GetTempFileNameW(folder, L"dz", 0, name) == 0) return nullptr;  // made, empty
    // D: removed by the system when the last handle to it is closed.
    std::FILE* f = ::_wfopen(name, L"w+bD");
    if (f == nullptr) ::DeleteFileW(name);
    return f;
}

long read(int handle, void* data, std::size_t n, int& err) {
    if (handle == 0 && stdin_is_terminal()) return win32::read_console(data, n, err);
    const int got = ::_read(handle, data, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
    if (got < 0) err = errno;
    return got;
}

// ---------------------------------------------------------------- file names

namespace {

// The files a pattern with '*' or '?' in its last part names, in the order
// Windows lists names (upper case compared, case-insensitive; names equal
// but for case in the order of their characters), each as the pattern's
// folder part as given plus the file's name; empty when it names none
// (folders are not taken: the program reads files). The shells of Windows
// hand patterns on unexpanded, and '*' and '?' cannot stand in a file's name
// there, so a pattern is never a name.
std::vector<std::string> files_matching(const std::wstring& pattern) {
    const std::size_t cut = pattern.find_last_of(L"\\/:");
    const std::wstring last = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
    if (last.find_first_of(L"*?") == std::wstring::npos) return {};
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                             nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(entry.cFileName);
    } while (::FindNextFileW(search, &entry) != 0);
    ::FindClose(search);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const int c = ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
        return c != CSTR_EQUAL ? c == CSTR_LESS_THAN : a < b;
    });
    std::vector<std::string> found;
    found.reserve(names.size());
    for (const std::wstring& name : names) found.push_back(to_utf8(folder + name));
    return found;
}

}  // namespace

std::vector<std::string> command_line(int argc, char** argv) {
    // The C run-time's argv holds the arguments in the system's code page,
    // a character it lacks turned into '?': the wide ones are the user's.
    std::vector<std::string> args(argv, argv + argc);
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (wide == nullptr) return args;
    if (n == argc) {
        args.clear();
        for (int i = 0; i < n; ++i) {
            // A pattern ("d:\data\map\*.txt") stands for the files it names,
            // as a Windows user expects of a program; one that names none is
            // kept, and fails as a pattern that matches nothing.
            std::vector<std::string> files = i > 0 ? files_matching(wide[i]) : std::vector<std::string>();
            if (files.empty()) args.push_back(to_utf8(wide[i]));
            for (std::string& f : files) args.push_back(std::move(f));
        }
    }
    ::LocalFree(wide);
    return args;
}

bool typed_name_path(std::string_view name, std::string& path) {
    // The code page the typed bytes come in (the console's input code page;
    // with no console, the system's own).
    std::wstring wide;
    if (!to_wide(win32::user_code_page(), name, wide)) return false;
    path = to_utf8(wide);
    return true;
}

std::filesystem::path filesystem_path(const std::string& path) {
    std::wstring wide;
    return to_wide(CP_UTF8, path, wide) ? std::filesystem::path(wide) : std::filesystem::path(path);
}

std::string path_string(const std::filesystem::path& path) { return to_utf8(path.native()); }

std::string generic_path_string(const std::filesystem::path& path) { return to_utf8(path.generic_wstring()); }

// Drive d: is a drive of this system: the program's names are its paths.
std::string drive_d_folder() { return {}; }

std::string_view path_separators() { return "/\\"; }

}  // namespace kit::platform

// ---------------------------------------------------------------- the atomic write

namespace kit::detail {

namespace {

using platform::errno_of;

// The temporary file that a console's stop (Ctrl-C, Ctrl-Break, the console
// window closed, the user logging off) must not leave behind. The system
// runs the handler on a thread of its own while the write goes on, so the
// two meet under g_doomed_lock: the handler removes the file (opened with
// FILE_SHARE_DELETE, so it goes even while the writer holds it open) and
// marks the process as stopping; the writer puts the file in the target's
// place only under the lock and only when no stop came first.
wchar_t g_doomed_path[32768];
bool g_doomed_armed = false;
bool g_stopping = false;
std::mutex g_doomed_lock;
std::mutex g_guarded_write;  // held by the one write that the handler guards

// Whether the process ignores the signals that the C run-time makes of a
// Ctrl-C and a Ctrl-Break (SIGINT, SIGBREAK), as the guard found them.
std::atomic<bool> g_ctrl_c_ignored{false};
std::atomic<bool> g_ctrl_break_ignored{false};

bool ignored(int sig) {
    const auto was = std::signal(sig, SIG_IGN);
    std::signal(sig, was);
    return was == SIG_IGN;
}

BOOL WINAPI remove_temporary_and_go_on(DWORD event) {
    // An ignored stop stays ignored: the C run-time's own handler, next in
    // line, ignores it and the write goes on.
    if (event == CTRL_C_EVENT && g_ctrl_c_ignored.load()) return FALSE;
    if (event == CTRL_BREAK_EVENT && g_ctrl_break_ignored.load()) return FALSE;
    const std::lock_guard lock(g_doomed_lock);
    g_stopping = true;
    if (g_doomed_armed) ::DeleteFileW(g_doomed_path);
    g_doomed_armed = false;
    return FALSE;  // the next handler, in the end the system's: the program ends as it would have
}

// While it lives, a console's stop removes the temporary file named by arm()
// before the program ends.
class TemporaryGuard {
public:
    TemporaryGuard() {
        g_ctrl_c_ignored.store(ignored(SIGINT));
        g_ctrl_break_ignored.store(ignored(SIGBREAK));
        installed_ = ::SetConsoleCtrlHandler(remove_temporary_and_go_on, TRUE) != 0;
    }
    ~TemporaryGuard() {
        disarm();
        if (installed_) ::SetConsoleCtrlHandler(remove_temporary_and_go_on, FALSE);
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

    // The path the handler removes; called before the file is made, so that
    // no moment of its life is left unguarded.
    void arm(const std::wstring& temp) {
        const std::lock_guard lock(g_doomed_lock);
        g_doomed_armed = false;
        if (temp.size() >= std::size(g_doomed_path)) return;  // too long to hold: left unguarded
        std::memcpy(g_doomed_path, temp.c_str(), (temp.size() + 1) * sizeof(wchar_t));
        g_doomed_armed = true;
    }
    void disarm() {
        const std::lock_guard lock(g_doomed_lock);
        g_doomed_armed = false;
    }

private:
    bool installed_ = false;
};

// The attributes of a replaced file that its replacement keeps; the archive
// bit is the system's (set: the file has changed since its last backup).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What is at the target's place before the write.
struct Replaced {
    bool exists = false;  // a file, to be replaced with ReplaceFileW
    DWORD attributes = 0;
};

// Makes a fresh temporary file in folder dir, returning its descriptor (the
// name in temp, armed in guard first when there is one); -1 with err set
// when it cannot be made.
int make_temporary(const std::wstring& dir, std::wstring& temp, TemporaryGuard* guard, int& err) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = files::staging::next_temporary_name();
        temp = dir + std::wstring(name.begin(), name.end());  // ASCII
        if (guard != nullptr) guard->arm(temp);
        // FILE_SHARE_DELETE: the console's stop handler may remove it while open.
        const HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
            err = errno_of(e);
            return -1;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            err = errno;
            ::CloseHandle(h);
            ::DeleteFileW(temp.c_str());
            return -1;
        }
        return fd;
    }
    err = EEXIST;
    return -1;
}

// Puts the written temporary file in the target's place: over an existing
// file with ReplaceFileW, which keeps that file's attributes (hidden, system,
// ...), its security and its creation time; else by a rename. 0, or the
// errno value of the failure.
int put_in_place(const std::wstring& temp, const std::wstring& target, const Replaced& replaced) {
    if (replaced.exists) {
        if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                           nullptr) != 0) {
            // Wine's ReplaceFileW keeps none of them: set again where lost.
            const DWORD now = ::GetFileAttributesW(target.c_str());
            const DWORD wanted = (now & ~kKeptAttributes) | (replaced.attributes & kKeptAttributes);
            if (now != INVALID_FILE_ATTRIBUTES && now != wanted) (void)::SetFileAttributesW(target.c_str(), wanted);
            return 0;
        }
        const DWORD e = ::GetLastError();
        // The target went (or was never a plain file to replace): a rename
        // puts the new one there all the same.
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return errno_of(e);
    }
    return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0 ? 0
                                                                                       : errno_of(::GetLastError());
}

// The folder part of a wide path, its separator included; empty for none.
std::wstring folder_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\:");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A UTF-8 path of a staged file as the system's wide name (made from one, so
// it converts).
std::wstring wide_of(const std::string& path) {
    std::wstring wide;
    int err = 0;
    (void)platform::wide_path(path, wide, err);
    return wide;
}

// Writes through a sink on fd and closes it; 0, or the errno value of the
// failure (-1 when produce failed on its own). Twin of platform_posix.cpp's, and
// failure_text below too: the two systems' writes fail in the same words.
int write_and_close(int fd, const std::function<bool(ByteSink&)>& produce) {
    FileSink sink(fd);
    const bool ok = produce(sink) && sink.flush();
    int err = ok ? 0 : sink.error() != 0 ? sink.error() : -1;
    if (::_close(fd) != 0 && err == 0) err = errno;
    return err;
}

std::string failure_text(int err) { return err > 0 ? std::strerror(err) : "the data could not be written"; }

// Prepares the file at path (see files.h), the temporary file armed in
// guard when there is one. Twin of platform_posix.cpp's stage_with: the same steps
// (where the path leads, a straight write, the older file's rights, the
// temporary written and closed), each in its system's calls.
bool stage_with(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                files::staging::Staged& s, std::string& reason, TemporaryGuard* guard) {
    s = {};
    std::wstring target;
    int err = 0;
    if (!platform::wide_path(path, target, err)) {
        reason = std::strerror(err);
        return false;
    }
    // A bare name is given with the current folder (Wine's ReplaceFileW
    // refuses a name without a folder).
    if (target.find_first_of(L"\\:") == std::wstring::npos) target.insert(0, L".\\");
    s.target = platform::to_utf8(target);
    if (platform::path_kind(path, err) == platform::PathKind::OTHER) {
        // A device (NUL, a named pipe): written straight into by put().
        files::staging::StringSink sink(s.bytes);
        if (produce(sink)) return true;
        reason = failure_text(-1);
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            reason = std::strerror(EISDIR);
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            reason = "permission denied";
            return false;
        }
        s.existed = true;
        s.kept = attributes;
    }
    std::wstring temp;
    const int fd = make_temporary(folder_of(target), temp, guard, err);
    if (fd < 0) {
        reason = std::strerror(err);
        return false;
    }
    s.temp = platform::to_utf8(temp);
    if (const int failed = write_and_close(fd, produce); failed != 0) {
        ::DeleteFileW(temp.c_str());
        s.temp.clear();
        reason = failure_text(failed);
        return false;
    }
    return true;
}

}  // namespace

// Twin of platform_posix.cpp's: the same turns, staging, stale temporaries' removal and
// put (files.h); what differs is how each system's stop meets the write.
bool write_file_atomically(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                           std::string& reason, std::uint64_t, StopSignals signals) {
    // The handler has one path to remove: guarded writes take turns.
    std::unique_lock<std::mutex> guarded_turn;
    std::optional<TemporaryGuard> guard;
    if (signals == StopSignals::REMOVE_TEMPORARY) {
        guarded_turn = std::unique_lock(g_guarded_write);
        guard.emplace();
    }
    files::staging::Staged s;
    if (!stage_with(path, produce, s, reason, guard ? &*guard : nullptr)) return false;
    files::remove_stale_temporaries(platform::to_utf8(folder_of(wide_of(s.target))));
    {
        // Under the handler's lock: a stop either came first (the file is
        // gone, nothing is replaced) or waits until the target is whole.
        std::unique_lock<std::mutex> stop_lock;
        if (guard) stop_lock = std::unique_lock(g_doomed_lock);
        if (guard && g_stopping) {
            reason = std::strerror(EINTR);
        } else {
            reason = files::staging::put(s);
            if (reason.empty() && guard) g_doomed_armed = false;
        }
    }
    files::staging::discard(s);
    return reason.empty();
}

}  // namespace kit::detail

namespace kit::files {

namespace {

// The file of an open handle: its volume and index; false for none (a console).
bool identity_of(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info) != 0;
}

}  // namespace

bool is_standard_output(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION out{}, named{};
    if (!identity_of(::GetStdHandle(STD_OUTPUT_HANDLE), out)) return false;
    std::wstring wide;
    int err = 0;
    if (!platform::wide_path(path, wide, err)) return false;
    const HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = identity_of(h, named);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return known && named.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
           named.nFileIndexHigh == out.nFileIndexHigh && named.nFileIndexLow == out.nFileIndexLow;
}

namespace staging {

bool stage(const std::string& path, const std::function<bool(ByteSink&)>& produce, std::uint64_t, Staged& s,
           std::string& reason) {
    return detail::stage_with(path, produce, s, reason, nullptr);
}

std::string keep_old(Staged& s) {
    if (!s.existed || s.temp.empty()) return {};
    const std::wstring target = detail::wide_of(s.target);
    const std::wstring dir = detail::folder_of(target);
    // A file another program holds open without sharing its deletion can be
    // neither replaced nor, once linked, rid of its second name: asked first,
    // so that nothing is made for it.
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD e = probe == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) return "the file is in use by another program";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = next_temporary_name();
        const std::wstring backup = dir + std::wstring(name.begin(), name.end());
        // A second link where the volume has them, else a copy.
        if (::CreateHardLinkW(backup.c_str(), target.c_str(), nullptr) != 0 ||
            ::CopyFileW(target.c_str(), backup.c_str(), TRUE) != 0) {
            s.backup = platform::to_utf8(backup);
            return {};
        }
        e = ::GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) break;
    }
    if (e == ERROR_FILE_NOT_FOUND) {  // the older file went meanwhile: nothing to keep
        s.existed = false;
        return {};
    }
    return std::string("cannot keep the older file: ") + std::strerror(platform::errno_of(e));
}

std::string put(Staged& s) {
    const std::wstring target = detail::wide_of(s.target);
    if (!s.temp.empty()) {
        const int err = detail::put_in_place(detail::wide_of(s.temp), target, {s.existed, DWORD(s.kept)});
        if (err != 0) return std::strerror(err);
        s.placed = true;
        return {};
    }
    // Straight into a device.
    const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::strerror(platform::errno_of(::GetLastError()));
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return std::strerror(EIO);
    }
    const int err = detail::write_and_close(fd, [&](ByteSink& sink) { return sink.write(s.bytes.data(), s.bytes.size()); });
    return err == 0 ? std::string() : detail::failure_text(err);
}

void put_back(Staged& s) {
    if (!s.placed) return;
    const std::wstring target = detail::wide_of(s.target);
    if (!s.backup.empty()) {
        if (::MoveFileExW(detail::wide_of(s.backup).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
            s.backup.clear();
    } else {
        ::DeleteFileW(target.c_str());
    }
    s.placed = false;
}

void discard(Staged& s) {
    if (!s.placed && !s.temp.empty()) ::DeleteFileW(detail::wide_of(s.temp).c_str());
    if (!s.backup.empty()) ::DeleteFileW(detail::wide_of(s.backup).c_str());
    s.temp.clear();
    s.backup.clear();
}

std::uint64_t current_process() { return ::GetCurrentProcessId(); }

bool process_ended(std::uint64_t pid) {
    if (pid == 0) return false;
    if (pid > 0xFFFFFFFFull) return true;
    const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (h == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process (else: not ours to ask)
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(h, &code) != 0 && code != STILL_ACTIVE;
    ::CloseHandle(h);
    return ended;
}

}  // namespace staging

}  // namespace kit::files
