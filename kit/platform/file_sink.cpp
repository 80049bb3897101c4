// file_sink.cpp - the buffered sink over a platform file handle (files.h), on
// every platform; built into the platform library, whose atomic write uses it.
#include "files.h"
#include "platform.h"

namespace kit::detail {

FileSink::FileSink(int handle) : handle_(handle) { buf_.reserve(1u << 18); }

bool FileSink::write(const void* data, std::size_t n) {
    if (failed_) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    if (buf_.size() + n > buf_.capacity() && !flush()) return false;
    if (n >= buf_.capacity()) return put(p, n);
    buf_.insert(buf_.end(), p, p + n);
    return true;
}

bool FileSink::flush() {
    if (failed_) return false;
    const bool ok = put(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
}

bool FileSink::put(const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const long w = platform::write(handle_, p, n, error_);
        if (w < 0) {
            failed_ = true;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

}  // namespace kit::detail
