// test_house.cpp - the shape of the source tree: each folder includes only
// the headers of its own folder and of the folders below it, and nothing
// outside kit/ asks which system it is built for or includes a system's
// own header. Read from the sources themselves, so a new include that runs
// upwards fails here before it becomes a cycle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the program, lowest first: a folder may include headers of
// its own and of those before it (kit/CMakeLists.txt and the top
// CMakeLists.txt build them in this order).
const std::vector<std::string> kRooms = {
    "base", "hoqrvs", "kit/platform", "console", "kit/chart", "kit/image",
    "kit/screen", "emapsub2", "run", "dialogue", "cli", "library", "python", ".",
};

struct Source {
    std::string path;  // from the source tree's top
    std::size_t room;  // index in kRooms
};

std::vector<Source> sources() {
    std::vector<Source> all;
    const fs::path top = DZ_SOURCE_DIR;
    for (std::size_t r = 0; r < kRooms.size(); ++r) {
        const fs::path dir = top / kRooms[r];
        if (!fs::is_directory(dir)) continue;  // a folder a branch does not have yet
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                all.push_back({fs::relative(e.path(), top).generic_string(), r});
        }
    }
    return all;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(fs::path(DZ_SOURCE_DIR) / path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace

TEST(House, EveryIncludeRunsToTheSameFolderOrALowerOne) {
    const std::vector<Source> all = sources();
    ASSERT_GT(all.size(), 50u);
    std::map<std::string, std::size_t> room_of_header;
    for (const Source& s : all) {
        const std::string name = fs::path(s.path).filename().string();
        if (name.ends_with(".h")) {
            EXPECT_FALSE(room_of_header.count(name)) << name << " stands in two folders";
            room_of_header[name] = s.room;
        }
    }
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const Source& s : all) {
        for (const std::string& line : lines_of(s.path)) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string name = m[1];
            const auto found = room_of_header.find(name);
            ASSERT_NE(found, room_of_header.end()) << s.path << " includes " << name << ", which is no header of ours";
            EXPECT_LE(found->second, s.room)
                << s.path << " (" << kRooms[s.room] << ") includes " << name << " of " << kRooms[found->second]
                << ", a folder above it";
        }
    }
}

TEST(House, NothingOutsideTheKitIsPlatformSpecific) {
    const std::regex system_header(
        R"re(^\s*#\s*include\s*<(windows\.h|unistd\.h|sys/|fcntl\.h|poll\.h|pthread\.h|signal\.h|dlfcn\.h|iconv\.h|langinfo\.h|SDL|spng\.h|zlib\.h|fontconfig/|ft2build\.h|io\.h|direct\.h))re");
    const std::regex system_test(R"re(\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW)\w*)re");
    for (const Source& s : sources()) {
        if (kRooms[s.room].starts_with("kit/")) continue;
        const std::vector<std::string> lines = lines_of(s.path);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_FALSE(std::regex_search(lines[i], system_header)) << s.path << ":" << i + 1 << ": " << lines[i];
            EXPECT_FALSE(std::regex_search(lines[i], system_test)) << s.path << ":" << i + 1 << ": " << lines[i];
        }
    }
}
