// batch_fixtures.h - for the batch's tests: a temporary folder that lists
// what is in it, a file's bytes, and what a batch wrote on its streams.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "captured_io.h"
#include "files_read.h"
#include "temp_folder.h"

namespace dztest {

// A temporary folder, removed with everything in it.
struct Folder : TempFolder {
    Folder() : TempFolder("dz-batch") {}
    // Every path below the folder, relative to it, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            names.push_back(std::filesystem::relative(e.path(), root));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// What a batch wrote on its streams (captured_io.h), under this namespace's name too.
using ::Captured;

}  // namespace dztest
