// test_library.cpp - libdezadari against the command line: every field of a
// result as the program's JSON has it, to the bit, with the transcript and
// the notes; the failures in the program's words with their place; the
// charts' bytes as the program's files; a reference read as the program
// reads it.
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
#include "library_program.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using dztest::bits;
using dztest::json_numbers;
using dztest::number_of;
using dztest::slurp;

template <typename T, typename A>
void expect_bits(const std::vector<std::string>& json, const A& values, const std::string& what) {
    ASSERT_EQ(json.size(), values.size()) << what;
    for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(bits(number_of<T>(json[k])), bits(T(values[k]))) << what << "[" << k << "]: " << json[k];
    }
}

template <typename A>
void expect_integers(const std::vector<std::string>& json, const A& values, const std::string& what) {
    ASSERT_EQ(json.size(), values.size()) << what;
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(std::stoll(json[k]), values[k]) << what << "[" << k << "]";
}

// Every field of r against the JSON the program wrote for the same file.
void expect_fields_of_json(const dezadari::Result& r, const std::string& json) {
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(r.to_json(), json);
    EXPECT_EQ(r.beats, std::stoi(json_numbers(json, "beats").at(0)));
    expect_integers(json_numbers(json, "kept_channels"), r.kept_channels, "kept_channels");
    expect_bits<float>(json_numbers(json, "channel_means"), r.channel_means, "channel_means");
    expect_bits<float>(json_numbers(json, "channel_variances"), r.channel_variances, "channel_variances");
    expect_bits<float>(json_numbers(json, "eigenvalues"), r.eigenvalues, "eigenvalues");
    expect_bits<double>(json_numbers(json, "explained_variance"), r.explained_variance, "explained_variance");
    EXPECT_EQ(r.solver_code, std::stoi(json_numbers(json, "solver_code").at(0)));
    std::vector<float> loadings, scores;
    std::vector<long long> map_values;
    for (int j = 0; j < 3; ++j) {
        loadings.insert(loadings.end(), r.loadings[j].begin(), r.loadings[j].end());
        map_values.insert(map_values.end(), r.map_values[j].begin(), r.map_values[j].end());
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
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
        at = end + 1;
    }
    return out;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST(Library, EveryFieldOfAResultIsTheCommandLinesWithAndWithoutAlignedSigns) {
    const dztest::Files files;
    const fs::path reference = files.folder.root / "reference.json";
    ASSERT_EQ(dztest::run_program(files.folder.root, "--json --output-dir ref", files.waves.string()).status, 0);
    fs::copy_file(files.folder.root / "ref/Wjfy_waveseig.json", reference);

    dezadari::Options aligned;
    aligned.signs = dezadari::SignRule::largest;
    dezadari::Options to_reference;
    to_reference.signs = dezadari::SignRule::reference;
    to_reference.reference = dezadari::reference_loadings(reference.string());
    const struct {
        const char* option;
        dezadari::Options options;
    } rules[] = {{"", {}}, {"--align-signs", aligned}, {"--align-signs=reference.json", to_reference}};

    int turned = 0;
    for (const auto& rule : rules) {
        for (const fs::path& file : files.good()) {
            SCOPED_TRACE(file.filename().string() + " " + rule.option);
            const std::string out = "out" + std::to_string(&rule - rules);
            const dztest::ProgramRun program =
                dztest::run_program(files.folder.root, "--json --transcript --output-dir " + out + " " + rule.option,
                                    file.string());
            ASSERT_EQ(program.status, 0) << program.err;
            const dezadari::Result r = dezadari::read(file.string(), rule.options);
            expect_fields_of_json(r, slurp(files.folder.root / out / (file.stem().string() + "eig.json")));
            EXPECT_EQ(r.file, file.string());
            EXPECT_EQ(r.title, file.stem().string());
            EXPECT_EQ(joined_lines(r.transcript), program.out);
            EXPECT_EQ(r.notes, messages_about(program.err, file.string()));
            for (const int s : r.signs) turned += s == -1;

            // The eigenvectors, column j component j + 1's, give its loadings.
            for (int j = 0; j < 3 && r.eigenvalues[j] >= 0; ++j) {
                for (int k = 0; k < 60; ++k) {
                    const float num = float(std::sqrt(double(r.eigenvalues[j])) * double(r.eigenvectors[k * 60 + j]));
                    const float fl = float(double(num) / std::sqrt(double(r.channel_variances[k])));
                    if (r.channel_variances[k] > 0) {
                        EXPECT_EQ(bits(fl), bits(r.loadings[j][k])) << j << " " << k;
                    }
                }
            }
        }
    }
    EXPECT_GT(turned, 0) << "no rule turned a component: the rules are not told apart";
}

// How the program fails a file, and the same failure from the library.
TEST(Library, AFailureIsTheCommandLinesMessageWithItsKindAndPlace) {
    const dztest::Files files;
    const fs::path& root = files.folder.root;
    dztest::write_text(root / "syntax.txt", "2\n1\n1 2 3 x4y 5\n");
    {
        std::string values = "3 beats\n1\n";
        for (int J = 0; J < 64; ++J) values += "7 ";
        dztest::write_text(root / "short.txt", values + "\n2\n1 2 3\n");
    }
    dztest::write_text(root / "many.txt", "501\n1\n1 2 3\n");
    dztest::write_text(root / "none.txt", "0\n");
    dztest::write_text(root / "empty.txt", "");
    {
        std::string values = "2\n1\n";
        for (int J = 0; J < 64; ++J) values += "7 ";
        values += "\n2\n" + std::string("99999999999") + "\n";
        dztest::write_text(root / "overflow.txt", values);
    }
    fs::create_directory(root / "folder.txt");
    const struct {
        const char* file;
        dezadari::FailureKind kind;
        const char* message;  // as the program words it
        long line;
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
        const std::string path = (root / c.file).string();
        const dztest::ProgramRun program = dztest::run_program(root, "--json --output-dir out", path);
        EXPECT_EQ(program.status, 1);
        const std::vector<std::string> said = messages_about(program.err, path);
        ASSERT_FALSE(said.empty()) << program.err;

        const dezadari::Outcome o = dezadari::try_read(path);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.failure.message, said.back());
        EXPECT_EQ(o.failure.message, c.message);
        EXPECT_EQ(o.failure.kind, c.kind);
        EXPECT_EQ(o.failure.path, path);
        EXPECT_EQ(o.failure.line, c.line);
        EXPECT_EQ(o.failure.text, c.text);
        try {
            (void)dezadari::read(path);
            ADD_FAILURE() << "read() did not throw";
        } catch (const dezadari::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.failure().kind, c.kind);
            EXPECT_EQ(e.failure().line, c.line);
        }
    }
}

// The charts as the program writes them, in each format, with its title.
TEST(Library, AChartIsTheBytesOfTheCommandLinesFile) {
    // The file's stem is read as the program reads it, in the locale's characters.
    const CharacterLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    const dztest::Files files;
    const fs::path titled = files.folder.root / "Ölçüm 7 — long title of a study.txt";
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
        const dztest::ProgramRun program =
            dztest::run_program(files.folder.root, "--format bmp,png,svg --output-dir charts " + std::string(c.option),
                                c.file.string());
        ASSERT_EQ(program.status, 0) << program.err;
        const dezadari::Result r = dezadari::read(c.file.string(), c.options);
        EXPECT_EQ(r.title, c.file.stem().string());
        // analyse() draws the same chart given the same title.
        const dztest::Beats beats = dztest::beats_of_file(c.file);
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
            ASSERT_GT(expected.size(), 100u);
            const std::vector<std::uint8_t> chart = r.chart(f.format);
            EXPECT_TRUE(std::string(chart.begin(), chart.end()) == expected);
            const std::vector<std::uint8_t> again = from_values.chart(f.format);
            EXPECT_TRUE(again == chart);
        }
    }
}

TEST(Library, AReferenceIsReadAsTheCommandLineReadsIt) {
    const dztest::Files files;
    const fs::path& root = files.folder.root;
    ASSERT_EQ(dztest::run_program(root, "--json --output-dir ref", files.abc.string()).status, 0);
    const dezadari::Result abc = dezadari::read(files.abc.string());
    // A JSON of this program and the data file it came from give its loadings.
    EXPECT_EQ(dezadari::reference_loadings((root / "ref/abceig.json").string()), abc.loadings);
    EXPECT_EQ(dezadari::reference_loadings(files.abc.string()), abc.loadings);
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

TEST(Library, VersionIsTheProgramsVersion) {
    const std::string line = dztest::shell(dztest::shell_quoted(DZ_PROGRAM) + " --version");
    EXPECT_EQ(line, "dezadari " + dezadari::version() + "\n");
}

}  // namespace
