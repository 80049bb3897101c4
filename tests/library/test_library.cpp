// test_library.cpp - libdezadari against the command line: every field of a
// result as the program's JSON has it, to the bit, with the transcript and
// the notes; beats in memory as their file; the failures in the program's
// words with their place; the charts' bytes as the program's files; many
// threads at once as one.
#include <gtest/gtest.h>

#include <dezadari/dezadari.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "character_locale.h"
#include "files_read.h"
#include "library_fixtures.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using dztest::bits;
using dztest::json_numbers;
using dztest::number_of;
using dztest::slurp;

// The data files of the tests, in a folder of their own.
struct Files {
    // The members after this one build their paths from folder.root, and members are initialised
    // in the order of their declaration, so the folder has to stay first.
    dztest::TempFolder folder{"dz-library"};
    fs::path sample = folder.root / "sample500.txt";
    fs::path abc = folder.root / "abc.txt";
    fs::path waves = folder.root / "Wjfy_waves.txt";
    fs::path one = folder.root / "one.txt";      // a single beat: no variation
    fs::path two = folder.root / "two.txt";      // 2 beats: components 2 and 3 mean nothing
    fs::path three = folder.root / "three.txt";  // 3 beats
    fs::path huge = folder.root / "huge.txt";    // values near 1.6E9: the solution overflows

    // Puts all seven files in place before a test runs: three are copied from the source tree, and
    // four are written through beats_of and at_text, so their values are the same in every run.
    Files() {
        fs::copy_file(fs::path(DZ_SOURCE_DIR) / "samples/sample500.txt", sample);
        fs::copy_file(fs::path(DZ_SOURCE_DIR) / "tests/e2e/fixtures/abc.txt", abc);
        fs::copy_file(fs::path(DZ_SOURCE_DIR) / "tests/e2e/fixtures/Wjfy_waves.txt", waves);
        // Gives numbers that change from beat to beat: channel 1 is 40 + 8 + 1 = 49 in beat 1 and
        // 40 + 15 + 2 = 57 in beat 2.
        const auto varied = [](int I, int J) { return 40LL + (I * 7 + J * J) % 23 + (J % 5) * I; };
        dztest::write_text(one, dztest::at_text(dztest::beats_of(1, varied)));
        dztest::write_text(two, dztest::at_text(dztest::beats_of(2, varied)));
        dztest::write_text(three, dztest::at_text(dztest::beats_of(3, varied)));
        // The sign flips with each beat, so every channel swings by 3.2E9. The largest value,
        // 1600000000 + 64000, is still below 2147483647, so the cast in beats_of keeps it and the
        // file itself reads without an integer overflow.
        dztest::write_text(huge, dztest::at_text(dztest::beats_of(20, [](int I, int J) {
                               return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J;
                           })));
    }
    // The files whose analysis succeeds, including those that only earn a note. huge is left out
    // because the program and the library both fail it; tests that want a failure name it
    // themselves.
    std::vector<fs::path> good() const { return {sample, abc, waves, one, two, three}; }
};

// Reads each JSON text to the nearest T and compares bit patterns, so 0 and -0 differ, and a null
// matches only a NaN with the bits of quiet_NaN. T has to be named by the caller and be the
// field's own type: a float's short decimal text read as a double would give other bits than the
// float widened to double.
template <typename T, typename A>
void expect_bits(const std::vector<std::string>& json, const A& values, const std::string& what) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT returns from this
    // helper only, so the caller goes on to its next field.
    ASSERT_EQ(json.size(), values.size()) << what;
    for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(bits(number_of<T>(json[k])), bits(T(values[k]))) << what << "[" << k << "]: " << json[k];
    }
}

// For fields that are whole numbers. std::stoll throws on a text such as null, which fails the
// test instead of passing for a 0.
template <typename A>
void expect_integers(const std::vector<std::string>& json, const A& values, const std::string& what) {
    ASSERT_EQ(json.size(), values.size()) << what;
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(std::stoll(json[k]), values[k]) << what << "[" << k << "]";
}

// Every field of r against the JSON the program wrote for the same file.
void expect_fields_of_json(const dezadari::Result& r, const std::string& json) {
    // An empty text holds no keys: json_numbers would return empty lists and at(0) below would
    // throw, hiding the plain cause that there is no JSON.
    ASSERT_FALSE(json.empty());
    // Equal texts prove only what to_json writes. The comparisons below tie the fields a caller
    // reads to the same numbers.
    EXPECT_EQ(r.to_json(), json);
    EXPECT_EQ(r.beats, std::stoi(json_numbers(json, "beats").at(0)));
    expect_integers(json_numbers(json, "kept_channels"), r.kept_channels, "kept_channels");
    expect_bits<float>(json_numbers(json, "channel_means"), r.channel_means, "channel_means");
    expect_bits<float>(json_numbers(json, "channel_variances"), r.channel_variances, "channel_variances");
    expect_bits<float>(json_numbers(json, "eigenvalues"), r.eigenvalues, "eigenvalues");
    expect_bits<double>(json_numbers(json, "explained_variance"), r.explained_variance, "explained_variance");
    EXPECT_EQ(r.solver_code, std::stoi(json_numbers(json, "solver_code").at(0)));
    // json_numbers flattens nested arrays, so the three components are joined here in the same
    // order, component 1 first. Value k of component j, both from 0, then stands at j times the
    // component's length plus k.
    std::vector<float> loadings, scores;
    std::vector<long long> map_values;
    for (int j = 0; j < 3; ++j) {
        loadings.insert(loadings.end(), r.loadings[j].begin(), r.loadings[j].end());
        map_values.insert(map_values.end(), r.map_values[j].begin(), r.map_values[j].end());
        // Checked for each component, because the joined list would hide a wrong split: with 3
        // beats, lengths of 2, 4 and 3 also add up to 9.
        ASSERT_EQ(r.scores[j].size(), std::size_t(r.beats));
        scores.insert(scores.end(), r.scores[j].begin(), r.scores[j].end());
    }
    expect_bits<float>(json_numbers(json, "loadings"), loadings, "loadings");
    expect_integers(json_numbers(json, "map_values"), map_values, "map_values");
    expect_integers(json_numbers(json, "signs"), r.signs, "signs");
    expect_bits<float>(json_numbers(json, "scores"), scores, "scores");
}

// The messages the program wrote on standard error about FILE, without
// "dezadari: FILE: " in front.
std::vector<std::string> messages_about(const std::string& err, const std::string& file) {
    std::vector<std::string> out;
    const std::string prefix = "dezadari: " + file + ": ";
    std::size_t at = 0;
    // Takes one line a turn. A last line without a line end runs to the end of the text, and at =
    // end + 1 then passes err.size() and ends the loop.
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        // Lines that do not begin with the prefix are skipped and the others keep their order. For
        // a.txt, "dezadari: a.txt: file not found" becomes "file not found".
        if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
        at = end + 1;
    }
    return out;
}

// Every line gets a line end, the last one too, as on standard output; an empty list gives an
// empty text.
std::string joined_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Runs the program and the library on each good file under each sign rule and compares the JSON,
// the transcript and the notes. It then recomputes the loadings from the eigenvectors, which are
// compared with nothing else here.
TEST(Library, EveryFieldOfAResultIsTheCommandLinesWithAndWithoutAlignedSigns) {
    const Files files;
    const fs::path reference = files.folder.root / "reference.json";
    ASSERT_EQ(dztest::run_program(files.folder.root, "--json --output-dir ref", files.waves.string()).status, 0);
    // The copy lies in the root folder because run_program changes into it, so the option
    // --align-signs=reference.json finds the file by its bare name.
    fs::copy_file(files.folder.root / "ref/Wjfy_waveseig.json", reference);

    dezadari::Options aligned;
    aligned.signs = dezadari::SignRule::largest;
    dezadari::Options to_reference;
    to_reference.signs = dezadari::SignRule::reference;
    // The library takes the reference as loadings, not as a path, so they are read here from the
    // very file the program is given.
    to_reference.reference = dezadari::reference_loadings(reference.string());
    const struct {
        const char* option;
        dezadari::Options options;
    } rules[] = {{"", {}}, {"--align-signs", aligned}, {"--align-signs=reference.json", to_reference}};

    // Counts the signs of -1 over all rules and files. Were it 0, the comparisons would hold just
    // as well for rules that do nothing.
    int turned = 0;
    for (const auto& rule : rules) {
        for (const fs::path& file : files.good()) {
            SCOPED_TRACE(file.filename().string() + " " + rule.option);
            // The rule's index in the array names its output folder: out0, out1 or out2. The loop
            // variable has to be a reference for this subtraction to work on the array's own
            // elements.
            const std::string out = "out" + std::to_string(&rule - rules);
            const dztest::ProgramRun program =
                dztest::run_program(files.folder.root, "--json --transcript --output-dir " + out + " " + rule.option,
                                    file.string());
            ASSERT_EQ(program.status, 0) << program.err;
            const dezadari::Result r = dezadari::read(file.string(), rule.options);
            // The program names its output after the file's stem: Wjfy_waves.txt gives
            // Wjfy_waveseig.json.
            expect_fields_of_json(r, slurp(files.folder.root / out / (file.stem().string() + "eig.json")));
            EXPECT_EQ(r.file, file.string());
            EXPECT_EQ(r.title, file.stem().string());
            EXPECT_EQ(joined_lines(r.transcript), program.out);
            EXPECT_EQ(r.notes, messages_about(program.err, file.string()));
            // A comparison adds 1 when true, so signs of 1 leave the count as it is.
            for (const int s : r.signs) turned += s == -1;

            // The eigenvectors, column j component j + 1's, give its loadings.
            for (int j = 0; j < 3 && r.eigenvalues[j] >= 0; ++j) {
                // The loop around this one ends at the first negative eigenvalue, whose square
                // root would be NaN. The vectors lie 60 to a row, so channel k of component j is
                // at k * 60 + j.
                for (int k = 0; k < 60; ++k) {
                    // The product is taken in double and rounded to float before the division,
                    // which is rounded again. Both roundings count: the comparison is to the bit,
                    // and a calculation in double throughout could differ in the last one. With
                    // eigenvalue 4, vector value 0.5 and variance 4, num is 1 and fl is 0.5.
                    const float num = float(std::sqrt(double(r.eigenvalues[j])) * double(r.eigenvectors[k * 60 + j]));
                    const float fl = float(double(num) / std::sqrt(double(r.channel_variances[k])));
                    // A channel without variance makes the division above one by zero, so its fl
                    // means nothing and is not compared.
                    if (r.channel_variances[k] > 0) {
                        EXPECT_EQ(bits(fl), bits(r.loadings[j][k])) << j << " " << k;
                    }
                }
            }
        }
    }
    EXPECT_GT(turned, 0) << "no rule turned a component: the rules are not told apart";
}

// The notes of results that are not all meaningful, as the program words them.
TEST(Library, NotesSayWhatTheResultsDoNotMean) {
    const Files files;
    // An ordinary file earns no note, so the notes of the next two cases come from their few
    // beats.
    EXPECT_EQ(dezadari::read(files.sample.string()).notes, std::vector<std::string>{});
    EXPECT_EQ(dezadari::read(files.one.string()).notes,
              std::vector<std::string>{"no variation between the beats: every loading is 0"});
    // Two beats differ from their mean along a single direction, which leaves nothing for
    // components 2 and 3 to describe.
    EXPECT_EQ(dezadari::read(files.two.string()).notes,
              std::vector<std::string>{
                  "with 2 beats only 1 component varies: the maps of components 2 and 3 are not meaningful"});
}

// Feeds the integers of each file to analyse() and expects the Result that read() gives, apart
// from what only a file can supply: its path, its title and the transcript's first line.
TEST(Library, AnalyseOfAFilesValuesEqualsReadOfTheFile) {
    const Files files;
    for (const fs::path& file : files.good()) {
        SCOPED_TRACE(file.filename().string());
        // beats_of_file is a parser of the test's own, so the values do not pass through the
        // library's reading of files.
        const dztest::Beats beats = dztest::beats_of_file(file);
        for (const auto signs : {dezadari::SignRule::solver, dezadari::SignRule::largest}) {
            dezadari::Options options;
            options.signs = signs;
            const dezadari::Result from_file = dezadari::read(file.string(), options);
            dezadari::Result from_values = dezadari::analyse(beats.values, beats.beats, options);
            EXPECT_EQ(from_values.file, "");
            EXPECT_EQ(from_values.title, "");
            // The first line is indexed next, and an empty transcript has none.
            ASSERT_FALSE(from_values.transcript.empty());
            EXPECT_EQ(from_values.transcript[0], " reading a file  :<memory>");
            EXPECT_EQ(from_file.transcript[0], " reading a file  :" + file.string());
            // The three differences just checked are overwritten with the file's values, so that
            // the comparison below covers everything else in one step.
            from_values.file = from_file.file;
            from_values.title = from_file.title;
            from_values.transcript[0] = from_file.transcript[0];
            EXPECT_TRUE(from_values == from_file);
            EXPECT_EQ(from_values.to_json(), from_file.to_json());
        }
    }
}

// How the program fails a file, and the same failure from the library.
TEST(Library, AFailureIsTheCommandLinesMessageWithItsKindAndPlace) {
    // Each bad file goes through the program, try_read() and read(). All three must give the same
    // message, and both library calls must give the same kind and line.
    const Files files;
    const fs::path& root = files.folder.root;
    dztest::write_text(root / "syntax.txt", "2\n1\n1 2 3 x4y 5\n");
    {
        std::string values = "3 beats\n1\n";
        for (int J = 0; J < 64; ++J) values += "7 ";
        dztest::write_text(root / "short.txt", values + "\n2\n1 2 3\n");
    }
    // Its values are incomplete too, yet the message expected is about the count: 501 is refused
    // before any beat is read.
    dztest::write_text(root / "many.txt", "501\n1\n1 2 3\n");
    dztest::write_text(root / "none.txt", "0\n");
    dztest::write_text(root / "empty.txt", "");
    {
        std::string values = "2\n1\n";
        for (int J = 0; J < 64; ++J) values += "7 ";
        values += "\n2\n" + std::string("99999999999") + "\n";
        dztest::write_text(root / "overflow.txt", values);
    }
    // A folder with the name of a data file exists, so it must be told apart from a missing file.
    fs::create_directory(root / "folder.txt");
    const struct {
        const char* file;
        dezadari::FailureKind kind;
        const char* message;  // as the program words it
        long line;
        // The offending item as it stands in the file, or empty when no single item is to blame.
        const char* text;
    } cases[] = {
        {"missing.txt", dezadari::FailureKind::file_not_found, "file not found", 0, ""},
        {"missing/p.txt", dezadari::FailureKind::file_not_found, "file not found", 0, ""},
        {"syntax.txt", dezadari::FailureKind::data_file, "list-directed I/O syntax error, line 3: 'x4y'", 3, "x4y"},
        {"short.txt", dezadari::FailureKind::data_file, "end-of-file during read (beat 2 of 3, line 5)", 5, ""},
        {"empty.txt", dezadari::FailureKind::data_file, "end-of-file during read (the number of beats, line 1)", 1, ""},
        {"many.txt", dezadari::FailureKind::data_file, "na = 501 is more than the 500 beats the program holds", 0,
         ""},
        {"none.txt", dezadari::FailureKind::data_file, "na = 0: the file announces no beats to analyse", 0, ""},
        {"overflow.txt", dezadari::FailureKind::data_file,
         "integer overflow during read (a value beyond the 4-byte range), line 5: '99999999999'", 5, "99999999999"},
        {"folder.txt", dezadari::FailureKind::cannot_open, "is a folder, not a data file", 0, ""},
        {"huge.txt", dezadari::FailureKind::not_meaningful,
         "the eigen solution overflowed single precision (result code 0): the maps are not meaningful", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The full path goes to both sides: messages_about looks for it in the program's lines,
        // and the failure's path must repeat it.
        const std::string path = (root / c.file).string();
        const dztest::ProgramRun program = dztest::run_program(root, "--json --output-dir out", path);
        EXPECT_EQ(program.status, 1);
        const std::vector<std::string> said = messages_about(program.err, path);
        ASSERT_FALSE(said.empty()) << program.err;

        const dezadari::Outcome o = dezadari::try_read(path);
        ASSERT_FALSE(o.ok());
        // The program may say other things about the file first; its last message is the failure.
        EXPECT_EQ(o.failure.message, said.back());
        EXPECT_EQ(o.failure.message, c.message);
        EXPECT_EQ(o.failure.kind, c.kind);
        EXPECT_EQ(o.failure.path, path);
        EXPECT_EQ(o.failure.line, c.line);
        EXPECT_EQ(o.failure.text, c.text);
        try {
            (void)dezadari::read(path);
            // Reached only when read() returns. Without it a read() that accepted the bad file
            // would skip the handler and its checks unnoticed.
            ADD_FAILURE() << "read() did not throw";
        } catch (const dezadari::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.failure().kind, c.kind);
            EXPECT_EQ(e.failure().line, c.line);
        }
    }
}

TEST(Library, ValuesThatAreNoAnalysisAreRefused) {
    // One block of 501 * 64 = 32064 values serves every case, each taking its first part. It must
    // be as long as the largest size in the table, since first() may not reach beyond the span.
    const std::vector<std::int32_t> values(501 * 64, 5);
    const struct {
        std::size_t size, beats;
        const char* message;
    } cases[] = {
        {0, 0, "beats = 0: an analysis takes 1 to 500 beats"},
        {501 * 64, 501, "beats = 501: an analysis takes 1 to 500 beats"},
        {64 * 3 - 1, 3, "191 values for 3 beats: 64 a beat are wanted, 192 in all"},
        {64 * 3, 2, "192 values for 2 beats: 64 a beat are wanted, 128 in all"},
    };
    // The size must match exactly: 191 values are one too few for 3 beats, and 192 are refused for
    // 2 beats, which take 128, rather than cut short.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const dezadari::Outcome o = dezadari::try_analyse(std::span(values).first(c.size), c.beats);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.failure.kind, dezadari::FailureKind::invalid_argument);
        EXPECT_EQ(o.failure.message, c.message);
        // There is no file behind values in memory, so the failure names none.
        EXPECT_EQ(o.failure.path, "");
        EXPECT_THROW((void)dezadari::analyse(std::span(values).first(c.size), c.beats), dezadari::Error);
    }
    // The values overflow the solution: the results mean nothing.
    const dztest::Beats huge =
        dztest::beats_of(20, [](int I, int J) { return (I % 2 == 0 ? -1600000000LL : 1600000000LL) + 1000LL * J; });
    EXPECT_EQ(dezadari::try_analyse(huge.values, huge.beats).failure.kind, dezadari::FailureKind::not_meaningful);
    // A reference with a value that is no number is no reference.
    dezadari::Options options;
    options.signs = dezadari::SignRule::reference;
    // A single NaN, at channel index 7 of component 2, is enough. The same beats gave
    // not_meaningful just above, so invalid_argument here shows that the bad reference takes
    // precedence over the overflow.
    options.reference[1][7] = NAN;
    EXPECT_EQ(dezadari::try_analyse(huge.values, huge.beats, options).failure.kind,
              dezadari::FailureKind::invalid_argument);
}

// The charts as the program writes them, in each format, with its title.
TEST(Library, AChartIsTheBytesOfTheCommandLinesFile) {
    // The file's stem is read as the program reads it, in the locale's characters.
    const CharacterLocale utf8("C.UTF-8");
    // run_program sets C.UTF-8 for the program, and the library in this process needs the same
    // characters for the titles to agree. Without that locale the comparison would mean nothing,
    // so the test ends here.
    ASSERT_TRUE(utf8.ok());
    const Files files;
    const fs::path titled = files.folder.root / "Ölçüm 7 — long title of a study.txt";
    // The same data as abc.txt under a name with spaces, a dash and letters beyond ASCII, which
    // puts the title to the test.
    fs::copy_file(files.abc, titled);
    dezadari::Options aligned;
    aligned.signs = dezadari::SignRule::largest;
    const struct {
        fs::path file;
        const char* option;
        dezadari::Options options;
    } cases[] = {
        {files.sample, "", {}},
        {files.waves, "--align-signs", aligned},
        {files.one, "", {}},
        {titled, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // One run writes all three formats, so the library's three charts are compared with files
        // drawn from a single analysis.
        const dztest::ProgramRun program =
            dztest::run_program(files.folder.root, "--format bmp,png,svg --output-dir charts " + std::string(c.option),
                                c.file.string());
        ASSERT_EQ(program.status, 0) << program.err;
        const dezadari::Result r = dezadari::read(c.file.string(), c.options);
        EXPECT_EQ(r.title, c.file.stem().string());
        // analyse() draws the same chart given the same title.
        const dztest::Beats beats = dztest::beats_of_file(c.file);
        // A copy, because the options of the case are const and carry no title: read() takes it
        // from the file's name, while analyse() has to be told.
        dezadari::Options titled_options = c.options;
        titled_options.title = c.file.stem().string();
        const dezadari::Result from_values = dezadari::analyse(beats.values, beats.beats, titled_options);
        const struct {
            dezadari::ImageFormat format;
            const char* extension;
        } formats[] = {{dezadari::ImageFormat::bmp, "bmp"},
                       {dezadari::ImageFormat::png, "png"},
                       {dezadari::ImageFormat::svg, "svg"}};
        for (const auto& f : formats) {
            SCOPED_TRACE(f.extension);
            const std::string expected =
                slurp(files.folder.root / "charts" / (c.file.stem().string() + "eig." + f.extension));
            // Guards the comparison below, which two empty texts would also pass.
            ASSERT_GT(expected.size(), 100u);
            const std::vector<std::uint8_t> chart = r.chart(f.format);
            // EXPECT_TRUE on a comparison reports just false on a mismatch, where EXPECT_EQ would
            // print both charts.
            EXPECT_TRUE(std::string(chart.begin(), chart.end()) == expected);
            const std::vector<std::uint8_t> again = from_values.chart(f.format);
            EXPECT_TRUE(again == chart);
        }
    }
}

// A title's bytes that are no UTF-8 are drawn as U+FFFD, and kept so.
TEST(Library, ATitleIsKeptAsValidUtf8) {
    const dztest::Beats beats = dztest::beats_of(5, [](int I, int J) { return 50LL + I * (J % 7) - J % 3; });
    dezadari::Options options;
    // The literal is split because a hex escape takes every hex digit that follows, so the
    // characters 0 and 1 would otherwise join \xff. The bytes c3 a9 are a valid character and must
    // come through unchanged.
    options.title = std::string("p\xff" "01 \xc3\xa9");
    const dezadari::Result r = dezadari::analyse(beats.values, beats.beats, options);
    // The bytes ef bf bd are U+FFFD in UTF-8, put in the place of the one bad byte.
    EXPECT_EQ(r.title, "p\xef\xbf\xbd" "01 \xc3\xa9");
    options.title = r.title;
    EXPECT_TRUE(dezadari::analyse(beats.values, beats.beats, options).chart(dezadari::ImageFormat::svg) ==
                r.chart(dezadari::ImageFormat::svg));
    // The counterpart to the check above: another title changes the SVG, so the equal charts do
    // depend on the title.
    options.title = "other";
    EXPECT_FALSE(dezadari::analyse(beats.values, beats.beats, options).chart(dezadari::ImageFormat::svg) ==
                 r.chart(dezadari::ImageFormat::svg));
}

// Takes each file's outcome once on a single thread as the standard, then compares with it what
// eight threads get from try_read() and what read_many() returns.
TEST(Library, ManyThreadsAtOnceGiveWhatOneGives) {
    const Files files;
    std::vector<std::string> paths;
    for (const fs::path& p : files.good()) paths.push_back(p.string());
    // Two failing files join the six good ones, so failures are also produced beside successes.
    paths.push_back((files.folder.root / "missing.txt").string());
    paths.push_back(files.huge.string());
    std::vector<dezadari::Outcome> alone;
    for (const std::string& p : paths) alone.push_back(dezadari::try_read(p));

    // Eight threads, each reading every file twice, in its own order.
    constexpr int kThreads = 8;
    // Sized before any thread starts and not resized afterwards. Each thread appends to its own
    // element only, so no lock is needed.
    std::vector<std::vector<dezadari::Outcome>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and must outlive the threads, which the joins below ensure.
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < 2 * paths.size(); ++k) {
                // With 8 paths, thread 3 begins at path 3 and reaches path 0 at k = 5, so the
                // threads start on different files and each passes over the whole list twice.
                seen[t].push_back(dezadari::try_read(paths[(k + std::size_t(t)) % paths.size()]));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), 2 * paths.size());
        for (std::size_t k = 0; k < seen[t].size(); ++k) {
            // The same index formula as in the threads finds the standard for the k-th read; the
            // two have to change together.
            const dezadari::Outcome& want = alone[(k + std::size_t(t)) % paths.size()];
            const dezadari::Outcome& got = seen[t][k];
            ASSERT_EQ(got.ok(), want.ok());
            if (want.ok()) EXPECT_TRUE(*got.result == *want.result) << t << " " << k;
            else EXPECT_EQ(got.failure.message, want.failure.message);
        }
    }

    // read_many keeps the order given, on any number of threads.
    std::vector<std::string> many;
    // Three rounds of the 8 paths make 24 entries, so k % paths.size() leads back to the standard,
    // and every file also occurs more than once in a call.
    for (int k = 0; k < 3; ++k) many.insert(many.end(), paths.begin(), paths.end());
    // The number of jobs must not change the outcomes, whether it is 1, 0 or, with 64, more than
    // the 24 files.
    for (const unsigned jobs : {1u, 3u, 0u, 64u}) {
        SCOPED_TRACE(jobs);
        const std::vector<dezadari::Outcome> outcomes = dezadari::read_many(many, {}, jobs);
        ASSERT_EQ(outcomes.size(), many.size());
        for (std::size_t k = 0; k < many.size(); ++k) {
            const dezadari::Outcome& want = alone[k % paths.size()];
            ASSERT_EQ(outcomes[k].ok(), want.ok()) << k;
            if (want.ok()) EXPECT_TRUE(*outcomes[k].result == *want.result) << k;
            else EXPECT_EQ(outcomes[k].failure.kind, want.failure.kind) << k;
        }
    }
    EXPECT_TRUE(dezadari::read_many(std::vector<std::string>{}).empty());
}

// With the flag set beforehand, every outcome must be a failure of kind stopped that still carries
// its path, so a caller can tell which files were left out. With the flag false, the same call
// reads them all.
TEST(Library, ReadManyStoppedBeginsNoFurtherFile) {
    const Files files;
    const std::vector<std::string> paths(6, files.sample.string());
    const std::atomic<bool> stop{true};
    for (const dezadari::Outcome& o : dezadari::read_many(paths, {}, 2, &stop)) {
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.failure.kind, dezadari::FailureKind::stopped);
        EXPECT_EQ(o.failure.path, files.sample.string());
    }
    const std::atomic<bool> go{false};
    for (const dezadari::Outcome& o : dezadari::read_many(paths, {}, 2, &go)) EXPECT_TRUE(o.ok());
}

TEST(Library, AReferenceIsReadAsTheCommandLineReadsIt) {
    const Files files;
    const fs::path& root = files.folder.root;
    ASSERT_EQ(dztest::run_program(root, "--json --output-dir ref", files.abc.string()).status, 0);
    const dezadari::Result abc = dezadari::read(files.abc.string());
    // A JSON of this program and the data file it came from give its loadings.
    EXPECT_EQ(dezadari::reference_loadings((root / "ref/abceig.json").string()), abc.loadings);
    // A data file serves as a reference as well as a JSON does, and has to give exactly the
    // loadings of read().
    EXPECT_EQ(dezadari::reference_loadings(files.abc.string()), abc.loadings);
    // Well-formed JSON of the wrong shape, one component of two numbers, must be refused like a
    // damaged file.
    dztest::write_text(root / "bad.json", "{\"loadings\": [[1, 2]]}");
    const struct {
        fs::path path;
        dezadari::FailureKind kind;
    } cases[] = {
        {root / "missing.json", dezadari::FailureKind::file_not_found},
        {root / "bad.json", dezadari::FailureKind::data_file},
        {files.one, dezadari::FailureKind::data_file},
        {root, dezadari::FailureKind::cannot_open},
    };
    // files.one is a good data file to read(), but with a single beat every loading is 0, and as a
    // reference it must fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            (void)dezadari::reference_loadings(c.path.string());
            ADD_FAILURE() << "no Error";
        } catch (const dezadari::Error& e) {
            EXPECT_EQ(e.failure().kind, c.kind);
            EXPECT_EQ(e.failure().path, c.path.string());
            EXPECT_FALSE(e.failure().message.empty());
        }
    }
}

// Compares the whole output, so the option must print the name, the version and one line end, and
// nothing more.
TEST(Library, VersionIsTheProgramsVersion) {
    const std::string line = dztest::shell(dztest::shell_quoted(DZ_PROGRAM) + " --version");
    EXPECT_EQ(line, "dezadari " + dezadari::version() + "\n");
}

}  // namespace
