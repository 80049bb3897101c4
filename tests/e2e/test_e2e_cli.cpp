// test_e2e_cli.cpp - the built program's command line where it ends before
// any file: --help, --version and every kind of usage error, with their
// exact streams and statuses, and nothing written anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace {

// "dezadari MAJOR.MINOR" or "dezadari MAJOR.MINOR.PATCH" and a line end.
bool is_version_line(const std::string& line) {
    const std::string prefix = "dezadari ";
    // The shortest line accepted is the prefix, three characters such as "1.0" and the line end.
    // The size is tested before back(), so back() is not reached on an empty string.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 4 || line.back() != '\n') return false;
    int numbers = 0;
    bool digits = false;
    for (std::size_t k = prefix.size(); k + 1 < line.size(); ++k) {
        const char c = line[k];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && digits) {
            // Counts points, not numbers. Clearing digits makes the next number supply a digit of
            // its own, so "1..2" fails at the second point and "1." fails at the return.
            ++numbers;
            digits = false;
        } else {
            return false;
        }
    }
    return digits && (numbers == 1 || numbers == 2);
}

constexpr std::string_view USAGE =
    "Usage: dezadari [OPTIONS] FILE...\n"
    "Try 'dezadari --help' for more information.\n";

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-cli") {}
};

// The program with args, its working folder the drive's data folder.
dztest::RunResult run_with(const Drive& d, std::vector<std::string> args) {
    // args is a copy, so the program's path can go in front without changing the caller's list.
    args.insert(args.begin(), DZ_PROGRAM);
    dztest::RunOptions o;
    // Relative names resolve inside the temporary drive, not in the folder the tests were started
    // from.
    o.cwd = d.map();
    return dztest::run(args, "", d.root, o);
}

TEST(CommandLineProgram, HelpAndVersionPrintOnStandardOutputAndEndWithZero) {
    Drive d;
    const dztest::RunResult help = run_with(d, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind("Usage: dezadari [OPTIONS] FILE...\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status: 0 every file done, 1 at least one failed, 2 usage error,"), std::string::npos);
    EXPECT_EQ(run_with(d, {"-h"}).out, help.out);

    const dztest::RunResult version = run_with(d, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(is_version_line(version.out)) << version.out;
    // One drive serves all three runs, so this single check covers them together.
    EXPECT_TRUE(d.listing().empty());
}

TEST(CommandLineProgram, UsageErrorsEndWithTwoAndTheUsageOnStandardError) {
    // The test never creates p.txt; each message concerns the arguments alone.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-j", "0", "p.txt"}, "--jobs needs a whole number from 1 to 4096, not '0'"},
        {{"--format", "gif", "p.txt"}, "unknown format 'gif' in --format (known: bmp, png, svg)"},
        {{"--json"}, "no FILE given"},
        {{"--"}, "no FILE given"},
        {{"--frobnicate", "p.txt"}, "unknown option '--frobnicate'"},
        {{"p.txt", "-o"}, "--output-dir needs a value"},
    };
    for (const auto& c : cases) {
        // A fresh drive for each case ties a stray file to the arguments that caused it.
        Drive d;
        const dztest::RunResult r = run_with(d, c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "dezadari: " + c.message + "\n" + std::string(USAGE));
        EXPECT_TRUE(d.listing().empty()) << "nothing written";
    }
}

}  // namespace
