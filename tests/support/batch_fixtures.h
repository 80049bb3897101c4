// batch_fixtures.h - for the batch's tests: a temporary folder that lists
// what is in it, a file's bytes, what a batch wrote on its streams, and a
// stand-in for the analysis that writes every output.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "batch.h"
#include "captured_io.h"
#include "files.h"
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
            names.push_back(std::filesystem::relative(e.path(), root).generic_string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// What a batch wrote on its streams (captured_io.h), under this namespace's name too.
using ::Captured;

// A stand-in for the analysis of a file, for tests of the batch rather than
// of the numbers: every planned output of in written through write_outputs
// with in's path as its content; ok, or the reason it failed.
inline FileOutcome path_outputs(const InputFile& in) {
    FileOutcome o;
    std::string reason;
    const auto produce = [&](OutputKind, kit::detail::ByteSink& sink) { return sink.write(in.path.data(), in.path.size()); };
    o.result.ok = write_outputs(in.outputs, produce, o.result.outputs, reason);
    o.result.error = reason;
    return o;
}

}  // namespace dztest
