// kit_test_util.h - small helpers of the kit's tests: running a command,
// reading files, reading a BMP back with ImageMagick.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kittest {

inline bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// A tool at its Debian path, /usr/bin or /bin, never through PATH (a
// /usr/local stand-in of the same name may shadow it there); "" when neither
// holds it.
inline std::string tool(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/bin/"})
        if (executable(dir + name)) return dir + name;
    return "";
}

// Runs a shell command and returns its standard output; status gets the exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = ::pclose(p);
    if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

inline std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// A fresh folder under the build folder's Testing area.
inline std::string temp_dir(const std::string& tag) {
    std::string tmpl = std::string(DZ_BINARY_DIR) + "/Testing/kit-" + tag + "-XXXXXX";
    ::mkdir((std::string(DZ_BINARY_DIR) + "/Testing").c_str(), 0777);
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* d = ::mkdtemp(buf.data());
    return d != nullptr ? std::string(d) : std::string();
}

inline std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    const std::string out = run("ls -A '" + dir + "'");
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        names.push_back(out.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

inline std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
inline std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

}  // namespace kittest
