// standard_files.cpp - closed standard files at the start, a lost standard
// output at the end.
#include "standard_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit {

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

int finish_standard_output() {
    int err = 0;
    if (std::fflush(stdout) != 0) err = errno;
    if (err == 0 && !std::ferror(stdout)) return 0;
    if (err == 0) err = ::write(STDOUT_FILENO, "", 0) < 0 ? errno : EIO;  // the reason of an earlier failure
    std::fputs("dezadari: write error on standard output: ", stderr);
    std::fputs(std::strerror(err), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace kit
