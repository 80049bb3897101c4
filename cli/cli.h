// cli.h - the command line: dezadari [OPTIONS] FILE...
//
// parse_command_line() turns the arguments into BatchOptions, or into what
// the program prints and the status it ends with (--help, --version, a usage
// error); it prints nothing itself, so a table of command lines tests it.
// Grammar (CLI11 underneath): options and files in any order, "--" ends the
// options, "-j4", "-j 4", "--jobs=4" and "--jobs 4" alike; --format may be
// given more than once and its lists add up.
//
// Output names: a FILE's stem is its file name (the part after the last '/')
// without a final ".txt" in any case; its outputs are <stem>eig.<ext> in the
// FILE's folder, or in --output-dir. plan_inputs() forms them and marks the
// inputs whose outputs another input, earlier on the line, already claims;
// overwritten_file() finds an output that would replace one of the batch's
// own files.
//
// Left out on purpose: reading file lists from standard input or a file,
// globbing (the shell's job), and stdin as a data file ("-" is a file name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis.h"

// One kind of file written for an input. The chart formats come first; the
// formats --format accepts are those of CHART_FORMATS (cli.cpp).
enum class OutputKind : std::uint8_t { BMP, PNG, SVG, JSON };

// The file name extension of a kind: "bmp", "png", "svg", "json".
std::string_view extension(OutputKind kind);

struct BatchOptions {
    std::vector<std::string> files;        // the FILEs as given, in order
    std::string output_dir;                // --output-dir; empty: beside each FILE
    std::vector<OutputKind> formats{OutputKind::PNG};  // chart formats, in the order first named, no repeats
    bool json = false;                     // --json
    std::string summary;                   // --summary FILE; empty: none
    std::string html;                      // --html FILE; empty: none
    std::string loadings;                  // --loadings FILE; empty: none
    std::string scores;                    // --scores FILE; empty: none
    bool transcript = false;               // --transcript
    // The progress line: AUTO draws it where it does not mix with a pipe's
    // reader (batch.h), ALWAYS with --progress, NEVER with --no-progress
    // (the last of the two given wins).
    enum class Progress : std::uint8_t { AUTO, ALWAYS, NEVER } progress = Progress::AUTO;
    unsigned jobs = 1;                     // --jobs, or the usable processors
    // --align-signs: LARGEST; --align-signs=REF: REFERENCE, with REF's path
    // in sign_reference (a JSON of this program or an AT data file, signref.h).
    SignRule signs = SignRule::SOLVER;
    std::string sign_reference;
};

// What a command line comes to. With run false the program ends at once:
// out goes to standard output, err to standard error, and status is the exit
// status (0 for --help and --version, 2 for a usage error).
struct CommandLine {
    bool run = false;
    BatchOptions options;
    std::string out, err;
    int status = 0;
};

// Parses args (args[0] is the program's name and is not looked at).
// default_jobs is what --jobs is without the option (kit::platform::usable_processors()).
CommandLine parse_command_line(const std::vector<std::string>& args, unsigned default_jobs);

// The version line --version prints, "dezadari 0.1\n".
std::string version_text();

// One input with the names of its outputs.
struct PlannedOutput {
    OutputKind kind;
    std::string path;
};

struct InputFile {
    std::size_t index = 0;               // position among the FILEs, from 0
    std::string path;                    // the FILE as given
    std::string stem;                    // see file_stem()
    std::u32string title;                // the chart's title: the stem's characters, all of them
    std::vector<PlannedOutput> outputs;  // the charts in --format order, then the JSON
    std::string conflict;                // not empty: why this input is not processed (a duplicate, no stem, a pattern)
    // How the run turns its components (BatchOptions::signs), with the
    // reference's loadings, read once and shared by every input, for REFERENCE.
    SignRule signs = SignRule::SOLVER;
    std::shared_ptr<const Loadings> sign_reference;
};

// The stem of a FILE: its file name without a final ".txt" (any case).
// "study/P01.TXT" -> "P01", "a.txt.txt" -> "a.txt", "notes" -> "notes", ".txt" -> "".
std::string file_stem(std::string_view path);

// The folder the outputs of FILE go to, ending in a separator unless empty
// (the working folder): output_dir when given, otherwise FILE's own folder.
// A separator added is the last one the folder is written with ("w\out" on
// Windows: "w\out\"), '/' when it has none.
std::string output_folder(std::string_view path, std::string_view output_dir);

// The inputs of a batch with their outputs, in the order given. An input
// whose outputs have the same names as those of an earlier input (the same
// folder, found through the file system so that "a.txt", "./a.txt" and a
// link to the folder meet, and the same stem, compared as the file system
// compares names: in any case on Windows) gets a conflict naming the earlier
// input; so does a FILE named ".txt" (its outputs would have no name) and,
// on Windows, a pattern that matched no file.
std::vector<InputFile> plan_inputs(const BatchOptions& options);

// The input at position index whose FILE is path, as plan_inputs() forms it
// but for its conflict (and the signs, which the batch sets): its stem, its
// title and its outputs. The batch keeps only the FILEs and the conflicts
// while it runs, and forms each input again when a worker takes it.
InputFile planned_input(const BatchOptions& options, std::size_t index, const std::string& path);

// The absolute path of folder ("" the working folder) with its symbolic
// links and ".." resolved as the system resolves them, as far as it exists,
// the rest as written, in normal form. The one resolution of a folder in the
// command line: the keys that find a file written twice (overwritten_file,
// plan_inputs) and the page's links (batch.h) must see a folder alike,
// whether it is there or not yet, however its name is spelt.
std::filesystem::path real_folder(const std::filesystem::path& folder);

// What makes the batch of these inputs a usage error before anything runs:
// a file it writes (an output of an input it processes, the summary, the
// tables, the page) that is one of its inputs (the data files and the
// reference of --align-signs=REF) or another file it writes, in words that
// name both ("the output peig.json of p.txt would overwrite the input
// peig.json"). Files that are there are compared by identity, so that hard
// and symbolic links, "./" and "../" and (on Windows) names differing in
// case meet; files not yet made by folder and name. Empty when the batch
// overwrites none of its files. Every file a batch writes goes through here:
// the time taken grows with the number of files, not with its square.
std::string overwritten_file(const BatchOptions& options, const std::vector<InputFile>& inputs);

namespace detail {

// The files of a batch by key (a string that two paths of one file share),
// each with what claimed it first: plan_inputs() and overwritten_file() put
// every input and output of a batch through one. A table of tens of
// thousands of files holds the keys' hashes, not the keys: a key is made
// again from its claim (key_of) only when two hashes meet, and the keys
// themselves compared, so that the table finds exactly the files the keys
// find, whatever the hash (a test gives one under which all keys meet).
template <class Claim, class Hash = std::hash<std::string>>
class ClaimTable {
public:
    using KeyOf = std::function<std::string(const Claim&)>;
    ClaimTable(KeyOf key_of, std::size_t expected) : key_of_(std::move(key_of)) { table_.reserve(expected); }

    // The first claim of key; nullptr when there was none, and claim is now it.
    const Claim* claim(const std::string& key, const Claim& claim) {
        const std::size_t hash = Hash{}(key);
        for (auto [at, end] = table_.equal_range(hash); at != end; ++at)
            if (key_of_(at->second) == key) return &at->second;
        table_.emplace(hash, claim);
        return nullptr;
    }

private:
    KeyOf key_of_;
    std::unordered_multimap<std::size_t, Claim> table_;
};

}  // namespace detail
