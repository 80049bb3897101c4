// batch_fixtures.h - for the batch's tests: a temporary folder, removed with
// everything in it, a file's bytes, and what a batch wrote on its streams.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"

namespace dztest {

struct Folder {
    Folder() {
        std::string t = "/tmp/dz-batch.XXXXXX";
        if (::mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root = t;
    }
    ~Folder() { std::filesystem::remove_all(root); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // Every path below the folder, relative to it, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            names.push_back(std::filesystem::relative(e.path(), root));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path root;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a batch wrote on its two streams.
struct Captured {
    std::mutex m;
    std::string out, err;
    BatchIO io(bool progress = false) {
        BatchIO io;
        io.out = [this](std::string_view s) {
            std::lock_guard<std::mutex> lock(m);
            out += s;
        };
        io.err = [this](std::string_view s) {
            std::lock_guard<std::mutex> lock(m);
            err += s;
        };
        io.progress = progress;
        return io;
    }
};

}  // namespace dztest
