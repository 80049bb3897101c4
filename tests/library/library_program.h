// library_program.h - the command line beside the library in its tests: the
// program's run of a file, and the numbers of its JSON read back to the bit.
// Header only.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "files_read.h"
#include "shell_command.h"

namespace dztest {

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
