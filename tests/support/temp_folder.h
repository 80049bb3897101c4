// temp_folder.h - the tests' temporary folders: a fresh folder removed with
// everything in it when the test is done with it. Header only.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dztest {

// A fresh folder PARENT/TAG.XXXXXX, the X random letters and digits: made
// with one mkdir, so parallel tests never meet (a name already taken is
// tried again with other letters). Throws when it cannot be made.
inline std::filesystem::path make_temp_folder(const std::filesystem::path& parent, const std::string& tag) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = tag + ".";
        for (int k = 0; k < 6; ++k) name += kLetters[random() % (sizeof kLetters - 1)];
        const std::filesystem::path folder = parent / name;
        if (std::filesystem::create_directory(folder, ec)) return folder;
        if (ec) throw std::runtime_error("cannot make a temporary folder " + folder.string() + ": " + ec.message());
    }
    throw std::runtime_error("cannot make a temporary folder " + (parent / (tag + ".*")).string() + ": every name taken");
}

// A fresh folder TAG.XXXXXX in the system's temporary folder (/tmp, or
// TMPDIR) while the TempFolder lives, removed with everything in it when it
// goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "dz-test")
        : root(make_temp_folder(std::filesystem::temp_directory_path(), tag)) {}
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path root;
};

}  // namespace dztest
