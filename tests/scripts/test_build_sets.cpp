// test_build_sets.cpp - what each everyday command installs: a user who only
// builds and runs the program gets the build set and nothing of the tests,
// the Windows build or the developers' tools, and make install installs no
// package at all. Read from scripts/install-deps --list and make -n, so
// nothing is installed or built here.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "shell_command.h"

namespace {

struct Output {
    std::string text;
    int status = -1;
};

// The standard output and exit status of a shell command run in the source tree.
Output run(const std::string& command) {
    Output o;
    o.text = dztest::shell("cd '" DZ_SOURCE_DIR "' && " + command, &o.status);
    return o;
}

std::set<std::string> words(const std::string& text) {
    std::set<std::string> s;
    std::istringstream in(text);
    for (std::string w; in >> w;) s.insert(w);
    return s;
}

std::set<std::string> set_of(const std::string& sets) {
    const Output o = run("scripts/install-deps --list " + sets);
    EXPECT_EQ(o.status, 0) << sets;
    return words(o.text);
}

}  // namespace

TEST(BuildSets, TheBuildSetHoldsWhatTheProgramNeedsAndNothingElse) {
    const std::set<std::string> build = set_of("build");
    for (const char* p : {"cmake", "g++", "make", "pkg-config", "libfreetype-dev", "libfontconfig-dev", "libsdl2-dev",
                          "libcli11-dev", "libspng-dev", "fonts-liberation", "fonts-ipafont-mincho"})
        EXPECT_TRUE(build.count(p)) << p << " is not in the build set";
    // Nothing of the other sets, and none of the heavy tools by name.
    for (const char* other : {"test", "windows", "dev", "python", "deb"}) {
        for (const std::string& p : set_of(other)) {
            EXPECT_FALSE(build.count(p)) << p << " of the " << other << " set is in the build set";
        }
    }
    for (const char* p : {"wine", "g++-mingw-w64-x86-64-posix", "chromium", "clang", "xvfb", "tmux", "hyperfine",
                          "imagemagick", "libgtest-dev", "pybind11-dev", "python3-numpy",
                          "lintian", "dpkg-dev"})
        EXPECT_FALSE(build.count(p)) << p;
    // The packages' tools: dpkg-shlibdeps, the file type CPack asks, Debian's checks.
    const std::set<std::string> deb = set_of("deb");
    for (const char* p : {"dpkg-dev", "file", "lintian"}) EXPECT_TRUE(deb.count(p)) << p << " is not in the deb set";
}

TEST(BuildSets, EachCommandInstallsItsSetsOnly) {
    // make -n prints the recipe without running it; -B as if nothing were built.
    struct Case {
        const char* target;
        const char* sets;  // the install-deps line the target runs, "" for none
    };
    const Case cases[] = {
        {"build", "scripts/install-deps build"},
        {"demo", "scripts/install-deps build"},
        {"test", "scripts/install-deps build test python deb"},
        {"test-sanitize", "scripts/install-deps build test deb"},
        {"python", "scripts/install-deps build python"},
        {"deb", "scripts/install-deps build python deb"},
        {"install", ""},
    };
    for (const Case& c : cases) {
        const Output o = run(std::string("make -n -B ") + c.target + " BUILD=build-make-n 2>&1");
        ASSERT_EQ(o.status, 0) << c.target << ":\n" << o.text;
        std::istringstream lines(o.text);
        std::set<std::string> installs;
        for (std::string l; std::getline(lines, l);) {
            if (l.find("install-deps") != std::string::npos || l.find("apt-get") != std::string::npos) installs.insert(l);
        }
        if (*c.sets == '\0') {
            EXPECT_TRUE(installs.empty()) << c.target << " installs packages:\n" << o.text;
        } else {
            EXPECT_EQ(installs, std::set<std::string>{c.sets}) << c.target << ":\n" << o.text;
        }
    }
    // The user's program is configured without the tests, so GoogleTest is not needed.
    EXPECT_NE(run("make -n -B demo BUILD=build-make-n").text.find("-DDEZADARI_TESTS=OFF"), std::string::npos);
    // The Python module is built by make python and make test alone, not for the user's program.
    EXPECT_EQ(run("make -n -B build BUILD=build-make-n").text.find("-DDEZADARI_PYTHON=ON"), std::string::npos);
    for (const char* target : {"python", "test"})
        EXPECT_NE(run(std::string("make -n -B ") + target + " BUILD=build-make-n").text.find("-DDEZADARI_PYTHON=ON"),
                  std::string::npos)
            << target;
    // The packages are built in a folder of their own, under /usr, with
    // Debian's shared libraries and without the tests, and checked.
    const std::string deb = run("make -n -B deb DEB_BUILD=build-make-n-deb 2>&1").text;
    for (const char* part : {"-B build-make-n-deb ", "-DCMAKE_INSTALL_PREFIX=/usr", "-DDEZADARI_TESTS=OFF",
                             "-DDEZADARI_PYTHON=ON", "-DDEZADARI_SHARED_SYSTEM_LIBS=ON", "cpack -G DEB",
                             "tests/packaging/check-debs --debian-libs"})
        EXPECT_NE(deb.find(part), std::string::npos) << "make deb lacks " << part << ":\n" << deb;
}

TEST(BuildSets, DryRunListsOnlyPackagesOfTheSetAndAnUnknownSetIsRefused) {
    const Output dry = run("scripts/install-deps --dry-run build test windows dev python deb");
    EXPECT_EQ(dry.status, 0);
    const std::set<std::string> all = set_of("build test windows dev python deb");
    for (const std::string& p : words(dry.text)) EXPECT_TRUE(all.count(p)) << p;
    EXPECT_EQ(run("scripts/install-deps --dry-run nonsense 2>/dev/null").status, 2);
}

TEST(ReleaseFiles, TheCitationNamesTheProgramsVersionAndTheLicence) {
    const Output version = run("'" DZ_PROGRAM "' --version");
    ASSERT_EQ(version.status, 0);
    const std::string number = version.text.substr(version.text.find(' ') + 1, version.text.find('\n') - version.text.find(' ') - 1);
    const Output cff = run("cat CITATION.cff");
    EXPECT_NE(cff.text.find("version: \"" + number + "\""), std::string::npos) << "CITATION.cff is not at " << number;
    EXPECT_NE(cff.text.find("license: MIT"), std::string::npos);
    EXPECT_EQ(run("head -1 LICENSE").text, "MIT License\n");
}
