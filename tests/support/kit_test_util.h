// kit_test_util.h - the kit's tests' names for the shared helpers (a shell
// command, a file read whole, a fresh folder, a BMP's words), and their own
// few: a tool at its Debian path, a folder's names.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bmp_read.h"
#include "files_read.h"
#include "shell_command.h"
#include "temp_folder.h"

namespace kittest {

using dztest::le16;
using dztest::le32;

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
inline std::string run(const std::string& command, int* status = nullptr) { return dztest::shell(command, status); }

inline std::vector<unsigned char> read_file(const std::string& path) { return dztest::file_bytes(path); }

inline bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A fresh folder under the build folder's Testing area, left there for a
// look after the test.
inline std::string temp_dir(const std::string& tag) {
    return dztest::make_temp_folder(std::string(DZ_BINARY_DIR) + "/Testing", "kit-" + tag).string();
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

}  // namespace kittest
