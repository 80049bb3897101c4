/*
 * Writes error lines to standard error, flushing standard output first so that earlier output
 * comes before them.
 */
#include "runtime.h"

#include <atomic>
#include <cstdio>

namespace kit {

namespace {
// Set by report() alone; fail() leaves it unchanged and carries its status in the exception.
std::atomic<int> g_status{0};
}

void fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "dezadari: %s\n", message.c_str());
    std::fflush(stderr);
    throw RunAborted{1};
}

void report(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "dezadari: %s\n", message.c_str());
    std::fflush(stderr);
    g_status = 1;
}

int exit_status() { return g_status.load(); }

}  // namespace kit
