// standard_files.cpp - closed standard files at the start, a lost standard
// output at the end.
#include "standard_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace kit {

void open_closed_standard_files() { platform::open_closed_standard_files(); }

int finish_standard_output() {
    int err = 0;
    if (std::fflush(stdout) != 0) err = errno;
    if (err == 0 && !std::ferror(stdout)) return 0;
    if (err == 0) err = platform::standard_output_error();  // the reason of an earlier failure
    std::fputs("dezadari: write error on standard output: ", stderr);
    std::fputs(std::strerror(err), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace kit
