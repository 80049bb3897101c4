// library_fixtures.h - what the library's tests share: AT data files written
// from values, the command line's run of a file and its outputs, and the
// numbers of a JSON read back to the bit. Header only.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "files_read.h"
#include "shell_command.h"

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

// What the command line did with one file.
struct ProgramRun {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// The program on FILE in folder (the working folder), with the options
// given before it, under LC_ALL=C.UTF-8.
inline ProgramRun run_program(const std::filesystem::path& folder, const std::string& options, const std::string& file) {
    ProgramRun r;
    const std::string err = (folder / "stderr.txt").string();
    r.out = shell("cd " + shell_quoted(folder.string()) + " && LC_ALL=C.UTF-8 " + shell_quoted(DZ_PROGRAM) + " " +
                      options + " -- " + shell_quoted(file) + " 2>" + shell_quoted(err),
                  &r.status);
    r.err = slurp(err);
    std::filesystem::remove(err);
    return r;
}

// The texts of the numbers of the JSON array at key (nested arrays
// flattened), "null" among them as it stands.
inline std::vector<std::string> json_numbers(const std::string& json, const std::string& key) {
    std::vector<std::string> out;
    const std::size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return out;
    std::size_t i = at + key.size() + 4;
    if (json[i] != '[') {  // a single number
        out.push_back(json.substr(i, json.find_first_of(",\n", i) - i));
        return out;
    }
    int depth = 0;
    std::string token;
    const auto flush = [&] {
        if (!token.empty()) out.push_back(token);
        token.clear();
    };
    do {
        const char c = json[i];
        if (c == '[') ++depth;
        else if (c == ']') --depth;
        if (c == '[' || c == ']' || c == ',' || c == ' ' || c == '\n') flush();
        else token += c;
        ++i;
    } while (depth > 0 && i < json.size());
    flush();
    return out;
}

// A number's text read to the nearest T; NaN for null.
template <typename T>
T number_of(const std::string& text) {
    if (text == "null") return std::numeric_limits<T>::quiet_NaN();
    T v{};
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The bits of x, so that -0 differs from 0 and a NaN equals itself.
inline std::uint32_t bits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace dztest
