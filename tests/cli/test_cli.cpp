// The command line's options, the stems and output names of its files, and
// the inputs whose outputs would overwrite an earlier input's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "character_locale.h"
#include "cli.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The usage text every usage error ends with.
constexpr std::string_view USAGE =
    "Usage: dezadari [OPTIONS] FILE...\n"
    "Try 'dezadari --help' for more information.\n";

// The rows below list only what follows the program's name. It is put in front here because the
// parser is given a whole argument vector, name first. The vector comes by value, so a row's own
// arguments stay as they are for the trace message.
std::vector<std::string> argv_of(std::vector<std::string> args) {
    args.insert(args.begin(), "dezadari");
    return args;
}

// Joins the extensions in the list's own order, so one string comparison checks which formats were
// taken, their order and that none is repeated: PNG then BMP gives "png,bmp", which differs from
// "bmp,png".
std::string kinds(const std::vector<OutputKind>& formats) {
    std::string s;
    for (const OutputKind k : formats) s += std::string(s.empty() ? "" : ",") + std::string(extension(k));
    return s;
}

// ---------------------------------------------------------------- good command lines

TEST(CommandLine, GoodCommandLinesGiveTheirOptions) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> files;
        // In the form kinds() gives. A format keeps the place of its first mention and is not
        // added again: "png" followed by "bmp,png" comes to "png,bmp".
        std::string formats;
        // 6 wherever the row names no count, since that is the default the loop hands to the
        // parser.
        unsigned jobs;
        std::string output_dir, summary, html;
        bool json, transcript;
    } cases[] = {
        {{"p01.txt"}, {"p01.txt"}, "png", 6, "", "", "", false, false},
        {{"-j", "16", "-o", "charts", "--format", "bmp,png", "--json", "--summary", "study.csv", "a.txt", "b.txt"},
         {"a.txt", "b.txt"}, "bmp,png", 16, "charts", "study.csv", "", true, false},
        {{"-j4", "--jobs=3", "x", "-o", "a", "-ob"}, {"x"}, "png", 3, "b", "", "", false, false},  // the last one counts
        {{"--jobs=3", "--output-dir=out", "x", "--transcript"}, {"x"}, "png", 3, "out", "", "", false, true},
        {{"--format", "png", "--format", "bmp,png", "x"}, {"x"}, "png,bmp", 6, "", "", "", false, false},
        {{"--", "-x.txt", "--json"}, {"-x.txt", "--json"}, "png", 6, "", "", "", false, false},
        {{"a", "--", "--", "b"}, {"a", "--", "b"}, "png", 6, "", "", "", false, false},
        // The page needs charts a browser shows: png is added unless png or svg is asked for.
        {{"--html", "i.html", "--format", "bmp", "x"}, {"x"}, "bmp,png", 6, "", "", "i.html", false, false},
        {{"--html", "i.html", "x"}, {"x"}, "png", 6, "", "", "i.html", false, false},
        {{"--html", "i.html", "--format", "png", "x"}, {"x"}, "png", 6, "", "", "i.html", false, false},
        {{"--html", "i.html", "--format", "svg", "x"}, {"x"}, "svg", 6, "", "", "i.html", false, false},
        {{"--format", "svg,bmp", "--format", "png", "x"}, {"x"}, "svg,bmp,png", 6, "", "", "", false, false},
        {{"-j", "4096", "x"}, {"x"}, "png", 4096, "", "", "", false, false},
    };
    for (const auto& c : cases) {
        // The second argument is the default for --jobs. Passing a fixed 6 keeps the expected
        // values the same on every machine.
        const CommandLine r = parse_command_line(argv_of(c.args), 6);
        SCOPED_TRACE(testing::PrintToString(c.args));
        // An assertion, not an expectation: a refused command line has no options worth comparing,
        // and its error text tells why the row failed.
        ASSERT_TRUE(r.run) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.options.files, c.files);
        EXPECT_EQ(kinds(r.options.formats), c.formats);
        EXPECT_EQ(r.options.jobs, c.jobs);
        EXPECT_EQ(r.options.output_dir, c.output_dir);
        EXPECT_EQ(r.options.summary, c.summary);
        EXPECT_EQ(r.options.html, c.html);
        EXPECT_EQ(r.options.json, c.json);
        EXPECT_EQ(r.options.transcript, c.transcript);
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
    // The last row shows that --help wins although a file is named, and the first two that it
    // needs no file.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"a.txt", "--help"}}) {
        const CommandLine r = parse_command_line(argv_of(args), 6);
        EXPECT_FALSE(r.run);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // rfind with start position 0 can match only at the very beginning, so this is a test for
        // a prefix: the usage line must come first in the help.
        EXPECT_EQ(r.out.rfind("Usage: dezadari [OPTIONS] FILE...\n", 0), 0u) << r.out;
        // The 6 comes from the call above, so the help text has to be built with the default it is
        // given and cannot hold a fixed number.
        EXPECT_NE(r.out.find("here 6)"), std::string::npos) << "the default of --jobs is shown";
        for (const char* option : {"--output-dir", "--format", "--json", "--summary", "--html", "--transcript",
                                   "--jobs", "--help", "--version"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    // No file is named here either, yet this is no usage error: the version request is answered
    // before a missing FILE could matter.
    const CommandLine v = parse_command_line(argv_of({"--version"}), 6);
    EXPECT_FALSE(v.run);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, version_text());
    EXPECT_EQ(v.out.rfind("dezadari ", 0), 0u);
    EXPECT_EQ(v.err, "");
}

// ---------------------------------------------------------------- usage errors

TEST(CommandLine, UsageErrorsGiveTheirMessageTheUsageAndStatusTwo) {
    const struct {
        // What follows an option that takes a value is read as that value even when it starts with
        // a dash: "-j -1" complains about the number '-1', not about an unknown option. An empty
        // value and an absent one are told apart: -o with "" needs a name, -o at the end needs a
        // value.
        std::vector<std::string> args;
        // Only the part that differs from row to row; the loop adds the program's name before it
        // and the usage text after it.
        std::string message;
    } cases[] = {
        {{"--foo", "a"}, "unknown option '--foo'"},
        {{"a", "-x"}, "unknown option '-x'"},
        {{"--format", "gif", "a"}, "unknown format 'gif' in --format (known: bmp, png, svg)"},
        {{"--format", "bmp,,png", "a"}, "unknown format '' in --format (known: bmp, png, svg)"},
        {{"--format", "BMP", "a"}, "unknown format 'BMP' in --format (known: bmp, png, svg)"},
        {{"-j", "0", "a"}, "--jobs needs a whole number from 1 to 4096, not '0'"},
        {{"-j", "-1", "a"}, "--jobs needs a whole number from 1 to 4096, not '-1'"},
        {{"-j", "x", "a"}, "--jobs needs a whole number from 1 to 4096, not 'x'"},
        {{"-j", "4097", "a"}, "--jobs needs a whole number from 1 to 4096, not '4097'"},
        {{"-j", "2.5", "a"}, "--jobs needs a whole number from 1 to 4096, not '2.5'"},
        {{"-j"}, "--jobs needs a value"},
        {{"a", "-o"}, "--output-dir needs a value"},
        {{"-o", "", "a"}, "--output-dir needs a name, not an empty one"},
        {{"--summary", "", "a"}, "--summary needs a name, not an empty one"},
        {{}, "no FILE given"},
        {{"--json", "--format", "png"}, "no FILE given"},
        {{"--"}, "no FILE given"},
    };
    for (const auto& c : cases) {
        const CommandLine r = parse_command_line(argv_of(c.args), 6);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_FALSE(r.run);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The whole text is compared, so a second message or a missing line break before the usage
        // fails the row too.
        EXPECT_EQ(r.err, "dezadari: " + c.message + "\n" + std::string(USAGE));
    }
}

// ---------------------------------------------------------------- stems and output names

TEST(OutputNames, TheStemDropsOneFinalTxtInAnyCase) {
    const struct {
        // The folder goes first, then one suffix: "a.txt/b" gives "b", since the .txt belongs to
        // the folder, and "a.txt.txt" gives "a.txt". A path ending in '/' has an empty stem, as
        // has a bare ".txt".
        std::string path, stem;
    } cases[] = {
        {"study/P01.TXT", "P01"},     {"p01.txt", "p01"},           {"a.txt.txt", "a.txt"},
        {"notes", "notes"},           {".txt", ""},                 {"dir/.TxT", ""},
        {"a.text", "a.text"},         {"atxt", "atxt"},             {"-p.txt", "-p"},
        {"a.txt/b", "b"},             {"/abs/x.tXt", "x"},          {"dir/", ""},
        {"long name with blanks.txt", "long name with blanks"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_stem(c.path), c.stem) << c.path;
}

TEST(OutputNames, OutputsGoBesideTheFileOrIntoTheOutputFolder) {
    BatchOptions o;
    // One input for each way a name is made: a folder and an upper-case suffix, no suffix, a
    // leading dash, an absolute path with a doubled suffix, and an empty stem.
    o.files = {"study/P01.TXT", "notes", "-p.txt", "/abs/a.txt.txt", "sub/.txt"};
    o.formats = {OutputKind::PNG, OutputKind::BMP};
    o.json = true;
    std::vector<InputFile> in = plan_inputs(o);
    ASSERT_EQ(in.size(), 5u);
    const auto paths = [](const InputFile& f) {
        std::vector<std::string> p;
        for (const PlannedOutput& out : f.outputs) p.push_back(out.path);
        return p;
    };
    // Each path is the input's folder, its stem, "eig" and the extension. The charts follow the
    // order of o.formats, PNG before BMP, and the JSON comes after them.
    EXPECT_EQ(paths(in[0]), (std::vector<std::string>{"study/P01eig.png", "study/P01eig.bmp", "study/P01eig.json"}));
    EXPECT_EQ(paths(in[1]), (std::vector<std::string>{"noteseig.png", "noteseig.bmp", "noteseig.json"}));
    EXPECT_EQ(paths(in[2]), (std::vector<std::string>{"-peig.png", "-peig.bmp", "-peig.json"}));
    EXPECT_EQ(paths(in[3]), (std::vector<std::string>{"/abs/a.txteig.png", "/abs/a.txteig.bmp", "/abs/a.txteig.json"}));
    EXPECT_EQ(paths(in[4]), (std::vector<std::string>{"sub/eig.png", "sub/eig.bmp", "sub/eig.json"}));
    EXPECT_EQ(in[0].outputs[2].kind, OutputKind::JSON);
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(in[i].index, i);
        // Only "sub/.txt" has an empty stem. Its outputs are still planned, as "sub/eig.png" and
        // so on, so a caller has to look at the conflict and cannot take a filled list of outputs
        // as leave to write.
        EXPECT_EQ(in[i].conflict, i == 4 ? "has no name before .txt: its outputs would be nameless" : "") << in[i].path;
    }

    o.output_dir = "charts/";  // a trailing '/' or none, the same
    o.json = false;
    o.formats = {OutputKind::BMP};
    in = plan_inputs(o);
    EXPECT_EQ(paths(in[0]), std::vector<std::string>{"charts/P01eig.bmp"});
    // With an output folder the input's own folder is dropped, even an absolute one:
    // "/abs/a.txt.txt" goes to "charts/a.txteig.bmp".
    EXPECT_EQ(paths(in[3]), std::vector<std::string>{"charts/a.txteig.bmp"});
    o.output_dir = "charts";
    EXPECT_EQ(paths(plan_inputs(o)[1]), std::vector<std::string>{"charts/noteseig.bmp"});
}

// The whole stem: the chart page, which knows the font, cuts what would not fit.
TEST(OutputNames, TheTitleIsTheWholeStem) {
    BatchOptions o;
    // Stems of 9, 3 and 7 characters, so lengths on both sides of the 7 at which a title of bytes
    // is cut. They are plain ASCII, so the test needs no particular locale.
    o.files = {"dir/sample500.txt", "abc.txt", "abcdefg.TXT"};
    const std::vector<InputFile> in = plan_inputs(o);
    EXPECT_EQ(in[0].title, U"sample500");
    EXPECT_EQ(in[1].title, U"abc");
    EXPECT_EQ(in[2].title, U"abcdefg");
}

// Characters, not bytes: the stem decoded whole.
TEST(OutputNames, TheTitleHoldsTheStemsCharacters) {
    // Set before plan_inputs is called, because the titles are decoded there in the character set
    // of the current locale.
    CharacterLocale utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale in this C library (Windows' has none)";
    BatchOptions o;
    // The first literal is split after \xBA because a hex escape takes every hex digit that
    // follows, and the "abcdef" of the name would be read as part of it. That name is 13 bytes but
    // 9 characters: two of three bytes each, then seven letters.
    o.files = {"\xE8\xA1\xA8\xE7\xA4\xBA" "abcdefg.txt", "\xE8\xA1\xA8\xE8\xA1\xA8\xE8\xA1\xA8.txt"};
    const std::vector<InputFile> in = plan_inputs(o);
    EXPECT_EQ(in[0].title, U"\u8868\u793A" "abcdefg");  // 表示abcdefg
    EXPECT_EQ(in[1].title, U"\u8868\u8868\u8868");  // 表表表, whole
}

// ---------------------------------------------------------------- duplicates

class Duplicates : public testing::Test {
protected:
    // Only the folders and the link are real. No input file is ever created, so the conflicts
    // below must be found from the paths and folders alone.
    void SetUp() override {
        root = dztest::make_temp_folder("/tmp", "dz-cli");
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        fs::create_directory_symlink(root / "a", root / "link");
    }
    // remove_all deletes the symbolic link itself and does not follow it, so the order in which a
    // and link are met does not matter.
    void TearDown() override { fs::remove_all(root); }

    // The conflicts of files given in order (relative to root), with -o dir when not empty.
    std::vector<std::string> conflicts(const std::vector<std::string>& files, const std::string& dir = "") {
        // The formats are left at their default, which is why the messages below name a .png
        // output.
        BatchOptions o;
        for (const std::string& f : files) o.files.push_back((root / f).string());
        if (!dir.empty()) o.output_dir = (root / dir).string();
        std::vector<std::string> c;
        for (const InputFile& in : plan_inputs(o)) c.push_back(in.conflict);
        return c;
    }

    fs::path root;
};

TEST_F(Duplicates, TheLaterOfTwoInputsWithTheSameOutputsIsRefused) {
    const std::string r = root.string() + "/";
    // The same file twice, one file by two spellings, a symbolic link to its folder.
    EXPECT_EQ(conflicts({"a/p.txt", "a/p.txt"}),
              (std::vector<std::string>{"", "its output " + r + "a/peig.png would overwrite that of " + r + "a/p.txt"}));
    // The folders are recognised as one, but the message keeps each path as it was spelled, with
    // the "/./" still in it.
    EXPECT_EQ(conflicts({"a/p.txt", "a/./p.txt"})[1],
              "its output " + r + "a/./peig.png would overwrite that of " + r + "a/p.txt");
    EXPECT_NE(conflicts({"a/p.txt", "link/p.txt"})[1], "");
    EXPECT_NE(conflicts({"a/p.txt", "b/../a/p.txt"})[1], "");
    // Two stems equal once the .txt is gone, in any case.
    EXPECT_NE(conflicts({"a/p.txt", "a/p.TXT"})[1], "");
    // A name without a suffix is its own stem, so "p" and "p.txt" both lead to peig.png.
    EXPECT_NE(conflicts({"a/p.txt", "a/p"})[1], "");
    // Only the later ones: the third names the first.
    EXPECT_EQ(conflicts({"a/p.txt", "a/q.txt", "a/p"}),
              (std::vector<std::string>{"", "", "its output " + r + "a/peig.png would overwrite that of " + r + "a/p.txt"}));
}

TEST_F(Duplicates, OneStemInTwoFoldersMeetsOnlyInOneOutputFolder) {
    // Without an output folder the charts go to a/peig.png and b/peig.png, which do not meet.
    EXPECT_EQ(conflicts({"a/p.txt", "b/p.txt"}), (std::vector<std::string>{"", ""}));
    // Here both go to out/peig.png. The folder "out" does not exist, so the clash must be found
    // without it being there.
    EXPECT_EQ(conflicts({"a/p.txt", "b/p.txt"}, "out")[1],
              "its output " + (root / "out").string() + "/peig.png would overwrite that of " + (root / "a/p.txt").string());
    // Stems differing in case are different names on this system.
    EXPECT_EQ(conflicts({"a/p.txt", "b/P.txt"}, "out"), (std::vector<std::string>{"", ""}));
}

}  // namespace
