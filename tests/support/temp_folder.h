// temp_folder.h - the tests' temporary folders: a fresh folder removed with
// everything in it when the test is done with it. Header only.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dztest {

// A fresh folder PARENT/TAG.XXXXXX (made with mkdtemp, so parallel tests
// never meet); throws when it cannot be made.
inline std::filesystem::path make_temp_folder(const std::filesystem::path& parent, const std::string& tag) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    std::string tmpl = (parent / (tag + ".XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder " + tmpl + ": " + std::strerror(errno));
    return tmpl;
}

// A fresh folder /tmp/TAG.XXXXXX while the TempFolder lives, removed with
// everything in it when it goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "dz-test") : root(make_temp_folder("/tmp", tag)) {}
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path root;
};

}  // namespace dztest
