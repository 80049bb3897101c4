// library_fixtures.h - what the library's tests share: AT data files written
// from values and read back, and the folder of data files the tests use.
// Header only.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files_read.h"
#include "temp_folder.h"

namespace dztest {

// Beats of 64 channels as a data file gives them, beat after beat.
struct Beats {
    std::size_t beats = 0;
    std::vector<std::int32_t> values;  // beats x 64
};

// Beats whose channel J (1..64) of beat I (1..beats) is value(I, J).
inline Beats beats_of(std::size_t beats, const std::function<long long(int, int)>& value) {
    Beats b;
    b.beats = beats;
    for (std::size_t I = 1; I <= beats; ++I) {
        for (int J = 1; J <= 64; ++J) b.values.push_back(static_cast<std::int32_t>(value(int(I), J)));
    }
    return b;
}

// The AT data file of b: NA, then each beat's number and its 64 channels,
// 8 to a line.
inline std::string at_text(const Beats& b) {
    std::string s = std::to_string(b.beats) + " beats\n";
    for (std::size_t I = 0; I < b.beats; ++I) {
        s += std::to_string(I + 1) + "\n";
        for (int J = 0; J < 64; ++J) s += std::to_string(b.values[I * 64 + std::size_t(J)]) + (J % 8 == 7 ? "\n" : " ");
    }
    return s;
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The values of a plain AT data file (integers separated by blanks and line
// ends, no slashes or commas): NA from the first line, then for each beat its
// header line and 64 values.
inline Beats beats_of_file(const std::filesystem::path& p) {
    std::istringstream in(slurp(p));
    Beats b;
    std::string line;
    std::getline(in, line);
    b.beats = std::stoul(line);
    for (std::size_t I = 0; I < b.beats; ++I) {
        std::getline(in, line);  // the beat's header
        for (int J = 0; J < 64; ++J) {
            long long v = 0;
            in >> v;
            b.values.push_back(static_cast<std::int32_t>(v));
        }
        std::getline(in, line);  // the rest of the last line of values
    }
    return b;
}

// The data files of the tests, in a folder of their own.
struct Files {
    TempFolder folder{"dz-library"};
    std::filesystem::path sample = folder.root / "sample500.txt";
    std::filesystem::path abc = folder.root / "abc.txt";
    std::filesystem::path waves = folder.root / "Wjfy_waves.txt";
    std::filesystem::path one = folder.root / "one.txt";      // a single beat: no variation
    std::filesystem::path two = folder.root / "two.txt";      // 2 beats: components 2 and 3 mean nothing
    std::filesystem::path three = folder.root / "three.txt";  // 3 beats
    std::filesystem::path huge = folder.root / "huge.txt";    // values near 1.6E9: the solution overflows

    Files() {
        std::filesystem::copy_file(std::filesystem::path(DZ_SOURCE_DIR) / "samples/sample500.txt", sample);
        std::filesystem::copy_file(std::filesystem::path(DZ_SOURCE_DIR) / "tests/e2e/fixtures/abc.txt", abc);
        std::filesystem::copy_file(std::filesystem::path(DZ_SOURCE_DIR) / "tests/e2e/fixtures/Wjfy_waves.txt", waves);
        const auto varied = [](int I, int J) { return 40LL + (I * 7 + J * J) % 23 + (J % 5) * I; };
        write_text(one, at_text(beats_of(1, varied)));
        write_text(two, at_text(beats_of(2, varied)));
        write_text(three, at_text(beats_of(3, varied)));
        write_text(huge, at_text(beats_of(20, [](int I, int J) {
                               return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J;
                           })));
    }
    std::vector<std::filesystem::path> good() const { return {sample, abc, waves, one, two, three}; }
};

}  // namespace dztest
