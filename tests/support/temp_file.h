// temp_file.h - a temporary file holding given bytes, open for reading from
// its start, in a fresh folder of its own (parallel tests never meet, as they
// can with the C library's tmpfile() under Windows). Header only.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "temp_folder.h"

namespace dztest {

class TempFile {
public:
    explicit TempFile(const std::string& bytes) : folder_("dz-file") {
        const std::string path = (folder_.root / "bytes").string();
        file_ = std::fopen(path.c_str(), "w+b");
        if (file_ == nullptr) throw std::runtime_error("cannot make the temporary file " + path);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
                             std::fflush(file_) == 0 &&
                             std::fseek(file_, 0, SEEK_SET) == 0;  // the descriptor's position too
        if (!written) {
            std::fclose(file_);
            throw std::runtime_error("cannot write the temporary file " + path);
        }
    }
    ~TempFile() { std::fclose(file_); }  // before the folder goes
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fileno(file_); }

private:
    TempFolder folder_;
    std::FILE* file_ = nullptr;
};

}  // namespace dztest
