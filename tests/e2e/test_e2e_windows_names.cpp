// test_e2e_windows_names.cpp - the names of the Windows program's command
// line (made by make windows or make test-windows), run
// under Wine in the Windows tests' prefix (windows_program.h): names
// that differ only in case are one file, for the duplicates and for an
// output that would replace an input; a pattern that matches nothing says
// so, and the matches come in the order Windows lists names; an output
// folder gets the separator it is typed with. Skipped, with a message, where
// the Windows program or Wine is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "windows_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

#define SKIP_WITHOUT_THE_WINDOWS_PROGRAM()                                                              \
    do {                                                                                                \
        if (const std::string why = dztest::windows::why_skip(); !why.empty()) GTEST_SKIP() << why; \
    } while (false)

// The Windows program with args under Wine, in the folder dir, in a turn of
// the prefix of its own; its standard output and error with each CR LF made LF.
dztest::RunResult run_windows(const std::vector<std::string>& args, const fs::path& dir) {
    dztest::RunResult r = dztest::windows::run_program(args, dir);
    for (std::string* s : {&r.out, &r.err}) std::erase(*s, '\r');
    return r;
}

// Each report line's FILE and outputs= fields, "FILE outputs=...".
std::vector<std::string> reported(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        const std::size_t outputs = line.find("\toutputs=");
        lines.push_back(line.substr(0, line.find('\t')) + " " +
                        (outputs == std::string::npos ? std::string("(no outputs)") : line.substr(outputs + 1)));
        at = end + 1;
    }
    return lines;
}

TEST(WindowsProgram, NamesThatDifferOnlyInCaseAreOneFile) {
    SKIP_WITHOUT_THE_WINDOWS_PROGRAM();
    dztest::Drive d("dz-win-case");
    fs::create_directories(d.root / "A");
    fs::create_directories(d.root / "B");
    fs::copy_file(kData, d.root / "A" / "x.txt");
    fs::copy_file(kData, d.root / "B" / "X.TXT");
    const std::string data = dztest::slurp(kData);

    // Two inputs whose outputs in one folder differ only in case: the later is refused.
    dztest::RunResult r = run_windows({"-o", "out", "A\\x.txt", "B\\X.TXT"}, d.root);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "dezadari: B\\X.TXT: its output out/Xeig.png would overwrite that of A\\x.txt\n");
    EXPECT_EQ(reported(r.out), std::vector<std::string>{"A\\x.txt outputs=out/xeig.png"});

    // An output that is an input by another case: a usage error, before anything is written.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--summary", "A\\X.TXT", "A\\x.txt"}, "dezadari: the summary A\\X.TXT would overwrite the input A\\x.txt\n"},
        {{"--json", "a\\x.txt", "A\\XEIG.Json"},
         "dezadari: the output a\\xeig.json of a\\x.txt would overwrite the input A\\XEIG.Json\n"},
        {{"--summary", "s.csv", "--html", "S.CSV", "A\\x.txt"},
         "dezadari: the page S.CSV would overwrite the summary s.csv\n"},
    };
    for (const auto& c : cases) {
        r = run_windows(c.args, d.root);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // The same with the JSON already there, found by its identity.
    fs::copy_file(kData, d.root / "A" / "xeig.json");
    r = run_windows({"--json", "A\\x.txt", "a\\XEIG.JSON"}, d.root);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "dezadari: the output A\\xeig.json of A\\x.txt would overwrite the input a\\XEIG.JSON\n");
    EXPECT_EQ(dztest::slurp(d.root / "A" / "x.txt"), data);
    EXPECT_EQ(dztest::slurp(d.root / "A" / "xeig.json"), data);
    EXPECT_FALSE(fs::exists(d.root / "A" / "xeig.png"));
    EXPECT_FALSE(fs::exists(d.root / "s.csv"));
}

TEST(WindowsProgram, PatternsAndOutputFoldersKeepTheNamesAsTyped) {
    SKIP_WITHOUT_THE_WINDOWS_PROGRAM();
    dztest::Drive d("dz-win-pattern");
    fs::create_directories(d.root / "d");
    for (const char* name : {"c.txt", "B.txt", "a.txt"}) fs::copy_file(kData, d.root / "d" / name);

    // Matches in the order of their names in any case; a pattern that matches
    // nothing fails as such, in a folder that is there or not.
    dztest::RunResult r = run_windows({"d\\*.txt", "d\\*.dat", "none\\*.txt"}, d.root);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(reported(r.out), (std::vector<std::string>{"d\\a.txt outputs=d\\aeig.png", "d\\B.txt outputs=d\\Beig.png",
                                                         "d\\c.txt outputs=d\\ceig.png"}));
    EXPECT_EQ(r.err, "dezadari: d\\*.dat: no file matches d\\*.dat\n"
                     "dezadari: none\\*.txt: no file matches none\\*.txt\n");

    // The output folder's separator as typed, whichever it is.
    r = run_windows({"-o", "w\\out", "--format", "bmp,svg", "d\\a.txt", "-o", "w/out"}, d.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reported(r.out), std::vector<std::string>{"d\\a.txt outputs=w/out/aeig.bmp;w/out/aeig.svg"});
    r = run_windows({"--output-dir", "w\\out", "--format", "bmp,svg", "d\\a.txt"}, d.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reported(r.out), std::vector<std::string>{"d\\a.txt outputs=w\\out\\aeig.bmp;w\\out\\aeig.svg"});
    EXPECT_TRUE(fs::exists(d.root / "w" / "out" / "aeig.svg"));
}

}  // namespace
