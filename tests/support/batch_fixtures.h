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
#include "captured_io.h"
#include "read_back.h"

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

// A file's bytes (read_back.h) and what a batch wrote on its streams
// (captured_io.h), under this namespace's names too.
using ::Captured;
using ::slurp;

}  // namespace dztest
