// atfile.cpp - the AT data file on unit 7, and the channel selection.
#include "atfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console.h"
#include "precision.h"
#include "runtime.h"

namespace {

// The end of every report on the data file: the unit and the file's name,
// trailing blanks dropped and a NUL byte (which a terminal would not show)
// written as '?'.
std::string on_unit7(std::string_view FTXT) {
    std::string shown(kit::display_name(FTXT));
    for (char& c : shown) c = c == '\0' ? '?' : c;
    return ", unit " + std::to_string(AT_UNIT) + ", file " + shown;
}

[[noreturn]] void fail_read(console::ReadStatus status, int io_errno, std::string_view FTXT) {
    switch (status) {
        case console::ReadStatus::END_OF_FILE:
            kit::fail("end-of-file during read" + on_unit7(FTXT));
        case console::ReadStatus::SYNTAX_ERROR:
            kit::fail("list-directed I/O syntax error" + on_unit7(FTXT));
        case console::ReadStatus::OVERFLOW:
            kit::fail("integer overflow during read (a value beyond the 4-byte range)" + on_unit7(FTXT));
        case console::ReadStatus::IO_ERROR:
        case console::ReadStatus::OK:
            break;
    }
    kit::fail("read error (" + std::string(std::strerror(io_errno)) + ")" + on_unit7(FTXT));
}

void check(console::ReadStatus status, const console::Reader& unit, std::string_view FTXT) {
    if (status != console::ReadStatus::OK) fail_read(status, unit.io_errno(), FTXT);
}

// The unit-7 file descriptor, closed on every way out of read_at_path().
struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

}  // namespace

namespace detail {

// Channels 25, 32, 39 and 46 are dropped; the 60 others keep their order.
int kept_to_channel(int K) {
    if (K <= 24) return K;
    if (K <= 30) return K + 1;
    if (K <= 36) return K + 2;
    if (K <= 42) return K + 3;
    return K + 4;
}

}  // namespace detail

void read_at(console::Reader& unit, console::Writer& out, std::string_view FTXT, std::int32_t& NA,
             RawTable& IAT) {
    check(unit.read({NA}), unit, FTXT);  // read 1
    console::write(out, {"na: ", NA});
    if (NA > MAXBEATS) {
        kit::fail("na = " + std::to_string(NA) + " is more than the " + std::to_string(MAXBEATS) +
                  " beats the program holds" + on_unit7(FTXT));
    }
    if (NA <= 0) {
        kit::fail("na = " + std::to_string(NA) + ": the file announces no beats to analyse" + on_unit7(FTXT));
    }
    for (int I = 1; I <= NA; ++I) {
        std::int32_t header = 0;  // read and discarded
        check(unit.read({header}), unit, FTXT);  // read 2
        unit.begin();                            // read 3
        for (int J = 1; J <= CHANNELS; ++J) check(unit.item(IAT(J, I)), unit, FTXT);
    }
}

void read_at_file(console::Reader& unit, console::Writer& out, std::string_view FTXT, std::int32_t& NA,
                  RawTable& IAT) {
    std::string path;
    switch (kit::host_path(FTXT, path)) {
        case kit::PathStatus::OK:
            break;
        case kit::PathStatus::LEAVES_FOLDER:
            kit::fail("file name leads out of the data folder d:\\data\\map\\" + on_unit7(FTXT));
        case kit::PathStatus::NUL_BYTE:
            kit::fail("file name holds a NUL byte" + on_unit7(FTXT));
    }
    read_at_path(unit, out, path, FTXT, NA, IAT);
}

void read_at_path(console::Reader& unit, console::Writer& out, std::string_view path_name, std::string_view FTXT,
                  std::int32_t& NA, RawTable& IAT) {
    const std::string path(path_name);
    // O_NONBLOCK so that a pipe standing in the data file's place cannot hold
    // the open forever; only a file (or a folder, whose read then fails with
    // its own message) is read on. Reads of a file never block either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) kit::fail("file not found" + on_unit7(FTXT));
        kit::fail("cannot open file (" + std::string(std::strerror(errno)) + ")" + on_unit7(FTXT));
    }
    const OpenFile file{fd};
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        kit::fail("cannot open file (" + std::string(std::strerror(errno)) + ")" + on_unit7(FTXT));
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) kit::fail("not a regular file" + on_unit7(FTXT));
    unit.open_fd(file.fd);
    read_at(unit, out, FTXT, NA, IAT);
}

void select_channels(const RawTable& IAT, std::int32_t NA, ChannelTable& XAT) {
    for (int I = 1; I <= NA; ++I) {
        for (int K = 1; K <= KEPT; ++K) {
            // exact up to 2^24 in magnitude
            XAT(K, I) = dz::f32(static_cast<double>(IAT(detail::kept_to_channel(K), I)));
        }
    }
}
