// files_win32.cpp - the files and file names of platform.h on Windows, and
// the atomic file write of bmp.h.
//
// Files go through the C run-time's descriptors, always in binary mode, so
// that a CR LF and a Ctrl-Z of a data file are data as on Linux. Names are
// the program's bytes in the system's code page (the wide-character names of
// the command line come later).
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "bmp.h"

namespace kit::platform {

namespace {

constexpr int kReadFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;

}  // namespace

// ---------------------------------------------------------------- files read

InputFile::~InputFile() {
    if (handle_ >= 0) ::_close(handle_);
}

InputFile::Opened InputFile::open(const std::string& path) {
    // The C run-time cannot open a folder at all: said so in its own words.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error_ = EISDIR;
        return Opened::FAILED;
    }
    handle_ = ::_open(path.c_str(), kReadFlags);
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
    struct _stat64 st {};
    if (::_stat64(path.c_str(), &st) != 0) {
        err = errno;
        return PathKind::NONE;
    }
    const auto type = st.st_mode & _S_IFMT;
    return type == _S_IFREG ? PathKind::REGULAR : type == _S_IFDIR ? PathKind::FOLDER : PathKind::OTHER;
}

long write(int handle, const void* data, std::size_t n, int& err) {
    const int put = ::_write(handle, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
    if (put > 0) return put;
    err = put < 0 ? errno : ENOSPC;
    return -1;
}

long read(int handle, void* data, std::size_t n, int& err) {
    const int got = ::_read(handle, data, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
    if (got < 0) err = errno;
    return got;
}

// ---------------------------------------------------------------- file names

// Drive d: is a drive of this system: the program's names are its paths.
std::string drive_d_folder() { return {}; }

std::string_view path_separators() { return "/\\"; }

}  // namespace kit::platform

// ---------------------------------------------------------------- the atomic write

namespace kit::detail {

namespace {


std::atomic<unsigned> g_temp_counter{0};

}  // namespace

// The stop signals are left as they are on Windows (signals is not used):
// Ctrl-C runs its handler on a thread of its own there, and the temporary
// file of an interrupted write stays behind. To be done with the console's
// control handler.
bool write_file_atomically(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                           std::string& reason, std::uint64_t, StopSignals) {
    const auto slash = path.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        reason = "permission denied";
        return false;
    }
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(::GetCurrentProcessId()) + "." +
               std::to_string(g_temp_counter.fetch_add(1)) + ".tmp";
        fd = ::_open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    FileSink sink(fd);
    bool ok = produce(sink) && sink.flush();
    int err = ok ? 0 : sink.error();
    if (::_close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        ok = false;
        err = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    if (!ok) {
        ::_unlink(temp.c_str());
        reason = err != 0 ? std::strerror(err) : "the data could not be written";
    }
    return ok;
}

}  // namespace kit::detail
