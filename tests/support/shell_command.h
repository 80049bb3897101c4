// shell_command.h - a shell command's standard output and exit status, for
// the tests. Header only.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace dztest {

// Runs a shell command and returns its standard output; status, when given,
// gets its exit status (-1 when it did not exit).
inline std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    for (std::size_t n = 0; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = ::pclose(p);
    if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// s in single quotes for the shell.
inline std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (const char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

}  // namespace dztest
