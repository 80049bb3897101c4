// vector_sink.h - a byte sink that keeps what is written, for the tests of
// the encoders.
#pragma once

#include <cstddef>
#include <vector>

#include "files.h"

namespace dztest {

class VectorSink final : public kit::detail::ByteSink {
public:
    bool write(const void* data, std::size_t n) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return true;
    }
    std::vector<unsigned char> bytes;
};

}  // namespace dztest
