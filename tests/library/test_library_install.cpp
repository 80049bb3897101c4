// test_library_install.cpp - the installed library as its users meet it:
// the library component installed into a temporary prefix, then a small
// program built against that tree alone, once through find_package(dezadari)
// and once through pkg-config, and run: its output must be the program's
// JSON of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files_read.h"
#include "shell_command.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using dztest::shell;
using dztest::shell_quoted;

std::string q(const fs::path& p) { return shell_quoted(p.string()); }

// What the consumer must print for the sample: the program's JSON, then its own lines.
std::string expected_output(const fs::path& root, const fs::path& sample) {
    int status = -1;
    shell("cd " + q(root) + " && " + shell_quoted(DZ_PROGRAM) + " --json --format png --output-dir expected " +
              q(sample) + " >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0);
    const std::string version = shell(shell_quoted(DZ_PROGRAM) + " --version");
    return dztest::slurp(root / "expected/sample500eig.json") + "png made\nmissing 1 file not found\nversion " +
           version.substr(version.find(' ') + 1);
}

// The files of the tree under prefix, as paths from it.
std::vector<std::string> tree(const fs::path& prefix) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(prefix)) {
        if (!e.is_directory()) files.push_back(e.path().lexically_relative(prefix).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(LibraryInstall, AProgramBuildsAgainstTheInstalledTreeThroughCMakeAndPkgConfig) {
    const dztest::TempFolder folder("dz-library-install");
    const fs::path& root = folder.root;
    const fs::path prefix = root / "prefix";
    const fs::path sample = fs::path(DZ_SOURCE_DIR) / "samples/sample500.txt";
    const fs::path consumer = fs::path(DZ_SOURCE_DIR) / "tests/library/consumer";
    int status = -1;
    const std::string installed = shell("cmake --install " + q(DZ_BINARY_DIR) + " --component library --prefix " +
                                            q(prefix) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << installed;

    // The library, its header, the CMake package and the pkg-config file, and nothing of the program.
    const std::vector<std::string> files = tree(prefix);
    std::string libdir;
    for (const std::string& f : files) {
        if (f.ends_with("/pkgconfig/dezadari.pc")) libdir = f.substr(0, f.size() - std::string("/pkgconfig/dezadari.pc").size());
    }
    ASSERT_FALSE(libdir.empty()) << installed;
    for (const std::string& want :
         {std::string("include/dezadari/dezadari.h"), libdir + "/libdezadari.so", libdir + "/cmake/dezadari/dezadariConfig.cmake",
          libdir + "/cmake/dezadari/dezadariConfigVersion.cmake", libdir + "/cmake/dezadari/dezadariTargets.cmake"}) {
        EXPECT_NE(std::find(files.begin(), files.end(), want), files.end()) << want << " is not installed";
    }
    for (const std::string& f : files) {
        EXPECT_FALSE(f.starts_with("bin/") || f.starts_with("share/")) << f << " is no part of the library";
    }
    // The shared library exports the header's API alone.
    const std::string foreign = shell("nm -DC --defined-only " + q(prefix / libdir / "libdezadari.so") +
                                      " | grep -E ' [TDBRVW] ' | grep -v ' dezadari::'");
    EXPECT_EQ(foreign, "");

    const std::string expected = expected_output(root, sample);

    // find_package(dezadari), the tree found through CMAKE_PREFIX_PATH alone.
    const fs::path build = root / "consumer-cmake";
    const std::string configured = shell("cmake -S " + q(consumer) + " -B " + q(build) + " -DCMAKE_PREFIX_PATH=" +
                                             q(prefix) + " -DCMAKE_BUILD_TYPE=Release 2>&1 && cmake --build " +
                                             q(build) + " 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << configured;
    EXPECT_EQ(shell(q(build / "consumer") + " " + q(sample), &status), expected);
    EXPECT_EQ(status, 0);

    // pkg-config, the tree found through PKG_CONFIG_PATH alone.
    const std::string pkg = "PKG_CONFIG_PATH=" + q(prefix / libdir / "pkgconfig") + " pkg-config";
    const std::string compiled = shell("c++ -std=c++20 -o " + q(root / "consumer-pc") + " " + q(consumer / "consumer.cpp") +
                                           " $(" + pkg + " --cflags --libs dezadari) 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << compiled;
    EXPECT_EQ(shell(pkg + " --modversion dezadari"), shell(shell_quoted(DZ_PROGRAM) + " --version").substr(9));
    EXPECT_EQ(shell("LD_LIBRARY_PATH=" + q(prefix / libdir) + " " + q(root / "consumer-pc") + " " + q(sample), &status),
              expected);
    EXPECT_EQ(status, 0);
}

}  // namespace
