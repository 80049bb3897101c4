// fuzz_atfile.cpp - the whole read of an AT data file, through the channel
// selection, on any bytes.
//
// The input is the file's content. It is read as the program reads unit 7:
// through a file descriptor (here an in-memory file) with the three read
// statements of read_at(), then the 60 kept channels are selected. A failed
// read ends in kit::fail(), which the pipeline catches as RunAborted; here
// the target catches it the same way. Properties: no sanitizer report,
// no hang, no other exception; after a whole read NA lies in 1..500 and
// every kept channel holds its recorded value.
//
// The "na: " console line goes to a collector, emptied after each input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "atfile.h"
#include "fuzz.h"
#include "precision.h"
#include "runtime.h"

namespace {

RawTable IAT;  // static like the program's; zeroed before each input
ChannelTable XAT;
console::Reader g_unit7;
console::LineCollector g_lines;

int scratch_fd() {
    static const int fd = [] {
        std::fflush(stdout);
        fuzz::check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output to /dev/null");
        return ::memfd_create("fuzz_atfile", MFD_CLOEXEC);
    }();
    fuzz::check(fd >= 0, "memfd_create");
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = scratch_fd();
    fuzz::check(::ftruncate(fd, 0) == 0, "ftruncate");
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        fuzz::check(n > 0, "pwrite");
        done += static_cast<std::size_t>(n);
    }
    fuzz::check(::lseek(fd, 0, SEEK_SET) == 0, "lseek");

    std::memset(IAT.data(), 0, sizeof IAT.a);
    std::int32_t NA = 0;
    g_unit7.open_fd(fd);
    try {
        g_lines.text.clear();
        read_at(g_unit7, g_lines, "d:\\data\\map\\fuzz.txt            ", NA, IAT);
    } catch (const kit::RunAborted& end) {
        fuzz::check(end.status != 0, "a failed read ends with a non-zero status");
        fuzz::check(!end.message.empty(), "a failed read says why");
        return 0;
    }
    fuzz::check(NA >= 1 && NA <= MAXBEATS, "a whole read has 1..500 beats");
    select_channels(IAT, NA, XAT);
    for (int I = 1; I <= NA; ++I) {
        for (int K = 1; K <= KEPT; ++K) {
            const float want = dz::f32(static_cast<double>(IAT(detail::kept_to_channel(K), I)));
            fuzz::check(XAT(K, I) == want, "a kept channel holds its recorded value");
        }
    }
    return 0;
}
