// bmp.cpp - the BMP encoder and the temporary-file-and-rename writer.
#include "bmp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace kit::detail {

namespace {

// The two headers as data: field by field, little-endian, 54 bytes in all.
#pragma pack(push, 1)
struct BmpHeaders {
    // file header, 14 bytes
    char magic[2];                 // "BM"
    std::uint32_t file_size;       // the whole file
    std::uint16_t reserved1;       // 0
    std::uint16_t reserved2;       // 0
    std::uint32_t pixel_offset;    // 54: the rows follow the headers (no palette)
    // information header, 40 bytes
    std::uint32_t info_size;       // 40
    std::int32_t width;
    std::int32_t height;           // positive: the bottom row comes first
    std::uint16_t planes;          // 1
    std::uint16_t bits_per_pixel;  // 24
    std::uint32_t compression;     // 0: none
    std::uint32_t image_size;      // the padded rows
    std::int32_t x_pixels_per_m;   // 0
    std::int32_t y_pixels_per_m;   // 0
    std::uint32_t colors_used;     // 0
    std::uint32_t colors_important;  // 0
};
#pragma pack(pop)
static_assert(sizeof(BmpHeaders) == 54, "BMP headers are 14 + 40 bytes");

std::uint64_t row_bytes(std::int64_t width) { return (std::uint64_t(width) * 3u + 3u) & ~std::uint64_t(3); }

// Appends to a file descriptor through a buffer, so the rows go out in a few
// large writes rather than one per row.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) { buf_.reserve(1u << 16); }
    bool write(const void* data, std::size_t n) override {
        if (failed_) return false;
        const auto* p = static_cast<const unsigned char*>(data);
        if (buf_.size() + n > buf_.capacity() && !flush()) return false;
        if (n >= buf_.capacity()) return put(p, n);
        buf_.insert(buf_.end(), p, p + n);
        return true;
    }
    bool flush() {
        if (failed_) return false;
        const bool ok = put(buf_.data(), buf_.size());
        buf_.clear();
        return ok;
    }
    int error() const { return errno_; }

private:
    bool put(const unsigned char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                errno_ = w < 0 ? errno : ENOSPC;
                failed_ = true;
                return false;
            }
            p += w;
            n -= std::size_t(w);
        }
        return true;
    }
    int fd_;
    std::vector<unsigned char> buf_;
    bool failed_ = false;
    int errno_ = 0;
};

std::atomic<unsigned> g_temp_counter{0};

// 0x00BBGGRR to the word whose little-endian bytes are B, G, R, 0.
inline std::uint32_t to_bgr(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}
inline void put_word(unsigned char* p, std::uint32_t w) {
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

// The temporary file a signal must not leave behind. Its path is prepared
// before the file is made, so the handler only unlinks a ready string,
// restores the default disposition and raises the signal again: nothing but
// async-signal-safe calls.
// The flag is a lock-free atomic, so that the handler may read it on any
// thread and sees the whole path once it sees the flag.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_doomed_path[4096];
std::atomic<bool> g_doomed_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flag");
std::mutex g_guarded_write;  // held by the one write that the handler guards

extern "C" void remove_temporary_and_end(int sig) {
    if (g_doomed_armed.load(std::memory_order_acquire)) ::unlink(g_doomed_path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // the usual end of that signal: status 128 + sig
}

// While it lives, SIGINT, SIGTERM and SIGHUP remove the temporary file
// named by arm() (made or not yet) before they end the program. A signal the
// program was started with ignored stays ignored.
class TemporaryGuard {
public:
    TemporaryGuard() {
        struct sigaction act {};
        act.sa_handler = remove_temporary_and_end;
        sigemptyset(&act.sa_mask);
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k) {
            if (::sigaction(kEndingSignals[k], nullptr, &old_[k]) != 0 || old_[k].sa_handler == SIG_IGN) continue;
            installed_[k] = ::sigaction(kEndingSignals[k], &act, nullptr) == 0;
        }
    }
    ~TemporaryGuard() {
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k)
            if (installed_[k]) ::sigaction(kEndingSignals[k], &old_[k], nullptr);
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

// What an existing file at path asks of its replacement: its permission bits,
// which the new file keeps, and whether the user may write it at all. The
// bits decide, as they would for the user's own programs: the owner's bit
// for the owner, the group's for a member of the file's group, the others'
// for everyone else (the super-user included, who could write it anyway).
struct Replaced {
    bool exists = false;
    bool writable = true;
    mode_t mode = 0;
};

// True when the user belongs to group gid (as the effective or a supplementary group).
bool in_group(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(n > 0 ? n : 0));
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
}

Replaced inspect_replaced(const std::string& path) {
    Replaced r;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return r;  // nothing to keep, or the rename says why
    r.exists = true;
    r.mode = st.st_mode & 0777;
    if (st.st_uid == ::geteuid()) {
        r.writable = (st.st_mode & S_IWUSR) != 0;
    } else if (in_group(st.st_gid)) {
        r.writable = (st.st_mode & S_IWGRP) != 0;
    } else {
        r.writable = (st.st_mode & S_IWOTH) != 0;
    }
    return r;
}

}  // namespace

std::uint64_t bmp_file_size(std::int64_t width, std::int64_t height) {
    return sizeof(BmpHeaders) + row_bytes(width) * std::uint64_t(height);
}

bool encode_bmp(ByteSink& out, const Canvas& c, const Rect& r) {
    const std::int64_t width = r.x2 - r.x1 + 1;
    const std::int64_t height = r.y2 - r.y1 + 1;
    BmpHeaders h{};
    h.magic[0] = 'B';
    h.magic[1] = 'M';
    h.file_size = std::uint32_t(bmp_file_size(width, height));
    h.pixel_offset = sizeof(BmpHeaders);
    h.info_size = 40;
    h.width = std::int32_t(width);
    h.height = std::int32_t(height);
    h.planes = 1;
    h.bits_per_pixel = 24;
    h.image_size = std::uint32_t(row_bytes(width) * std::uint64_t(height));
    if (!out.write(&h, sizeof h)) return false;

    // Four bytes are stored per pixel, three of them kept: the row has room
    // for the last pixel's fourth byte, which is zero, as the padding must be.
    const std::size_t row_size = std::size_t(row_bytes(width));
    std::vector<unsigned char> row(row_size + 4, 0);
    // The columns of the rectangle that lie on the surface; the rest is black.
    const std::int64_t in0 = std::max<std::int64_t>(r.x1, 0);
    const std::int64_t in1 = std::min<std::int64_t>(r.x2, std::int64_t(c.width) - 1);
    const std::size_t n = in0 <= in1 ? std::size_t(in1 - in0 + 1) : 0;
    // The file's B, G, R bytes of each palette colour (0x00BBGGRR), as the
    // little-endian word whose first three bytes they are.
    // And the 24 bytes of eight pixels of each colour: most of a chart's row
    // is runs of its background, copied eight pixels at a time.
    std::array<std::uint32_t, Pixels::kPaletteSize> bgr{};
    std::vector<std::array<unsigned char, 24>> eight(c.px.wide() ? 0 : c.px.colours());
    for (std::size_t k = 0; k < eight.size(); ++k) {
        bgr[k] = to_bgr(c.px.palette()[k]);
        for (int j = 0; j < 8; ++j) {
            eight[k][std::size_t(j) * 3 + 0] = static_cast<unsigned char>(bgr[k]);
            eight[k][std::size_t(j) * 3 + 1] = static_cast<unsigned char>(bgr[k] >> 8);
            eight[k][std::size_t(j) * 3 + 2] = static_cast<unsigned char>(bgr[k] >> 16);
        }
    }
    for (std::int64_t y = r.y2; y >= r.y1; --y) {  // bottom row first
        const bool on_surface = y >= 0 && y < c.height && n > 0;
        if (!on_surface || std::int64_t(n) < width) std::memset(row.data(), 0, std::size_t(width) * 3);
        if (on_surface) {
            const std::size_t start = std::size_t(y) * std::size_t(c.width) + std::size_t(in0);
            unsigned char* p = row.data() + (in0 - r.x1) * 3;
            if (c.px.wide()) {
                const std::uint32_t* src = c.px.words() + start;
                for (std::size_t k = 0; k < n; ++k, p += 3) put_word(p, to_bgr(src[k]));
            } else {
                const std::uint8_t* src = c.px.indices() + start;
                // Eight pixels at a time while they are all of one colour;
                // the colour of the last such run is kept at hand.
                std::uint64_t run = 0;  // eight pixels of colour 0
                std::uint64_t run_bytes[3];
                std::memcpy(run_bytes, eight[0].data(), 24);
                std::size_t k = 0;
                while (k + 8 <= n) {
                    std::uint64_t w;
                    std::memcpy(&w, src + k, 8);
                    if (w != run) {
                        if (w != (w & 0xFFu) * 0x0101010101010101ull) {  // colours mixed: one pixel
                            put_word(p, bgr[src[k]]);
                            p += 3;
                            ++k;
                            continue;
                        }
                        run = w;
                        std::memcpy(run_bytes, eight[w & 0xFFu].data(), 24);
                    }
                    std::memcpy(p, run_bytes, 24);
                    p += 24;
                    k += 8;
                }
                for (; k < n; ++k, p += 3) put_word(p, bgr[src[k]]);
            }
        }
        if (!out.write(row.data(), row_size)) return false;
    }
    return true;
}

bool write_file_atomically(const std::string& path, const std::function<bool(ByteSink&)>& produce,
                           std::string& reason, std::uint64_t size, StopSignals signals) {
    // The temporary file sits beside the target (same folder, so the rename
    // stays within one file system) under a name no other run uses.
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const Replaced replaced = inspect_replaced(path);
    if (!replaced.writable) {
        reason = "permission denied";
        return false;
    }
    std::string temp;
    // The handler has one path to remove: guarded writes take turns.
    std::unique_lock<std::mutex> guarded_turn;
    std::optional<TemporaryGuard> guard;
    if (signals == StopSignals::REMOVE_TEMPORARY) {
        guarded_turn = std::unique_lock(g_guarded_write);
        guard.emplace();
    }
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(::getpid()) + "." +
               std::to_string(g_temp_counter.fetch_add(1)) + ".tmp";
        if (guard) guard->arm(temp);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The replaced file's permissions carry over (a private bitmap stays
    // private); a new file has the usual mode from the umask.
    if (replaced.exists) (void)::fchmod(fd, replaced.mode);

#ifdef FALLOC_FL_KEEP_SIZE
    // The blocks reserved up front, the file's length left to the writes. A
    // file system that delays allocation (ext4) otherwise allocates and starts
    // writing back the whole file inside the rename over an existing one, its
    // guard for programs that replace files without fsync: measured here,
    // 1.9 ms of the rename instead of 0.5. The reservation is only a hint, so
    // its failure is ignored (the writes report any real one). It gives no
    // durability either way: this writer does not fsync (see bmp.h).
    if (size > 0) (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
#endif
    FdSink sink(fd);
    bool ok = produce(sink) && sink.flush();
    int err = ok ? 0 : sink.error();
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        reason = err != 0 ? std::strerror(err) : "the data could not be written";
    }
    return ok;
}

}  // namespace kit::detail
