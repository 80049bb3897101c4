// failing_sink.h - a byte sink for the bitmap writer's tests that gives up
// midway, the way a full disk or a cut connection does.
#pragma once

#include <cstddef>

#include "files.h"

namespace kittest {

// Passes the first `budget` bytes on to next, then fails, as a full disk would.
class FailingSink final : public kit::detail::ByteSink {
public:
    FailingSink(kit::detail::ByteSink& next, std::size_t budget) : next_(next), budget_(budget) {}
    bool write(const void* data, std::size_t n) override {
        if (n > budget_) {
            next_.write(data, budget_);
            budget_ = 0;
            return false;
        }
        budget_ -= n;
        return next_.write(data, n);
    }

private:
    kit::detail::ByteSink& next_;
    std::size_t budget_;
};

}  // namespace kittest
