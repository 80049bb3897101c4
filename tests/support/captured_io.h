// captured_io.h - what a batch writes on its two streams, kept for a test to
// look at. Test code only.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "batch.h"

struct Captured {
    std::mutex m;
    std::string out, err;
    // The streams of a batch writing here; progress as BatchIO::progress.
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
