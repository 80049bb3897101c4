// cli.cpp - the options of the command line and the names of the outputs.
#include "cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "names.h"
#include "platform.h"

#ifndef DEZADARI_VERSION
// Must be a string literal: version_text() joins it to its neighbours as adjacent literals, which
// a number or a bare word would break.
#define DEZADARI_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

// The chart formats --format knows, in the order the help lists them.
struct ChartFormat {
    std::string_view name;
    OutputKind kind;
};
// The help, the error for an unknown format and the lookup in add_formats() all read this table.
// JSON is absent on purpose of the lookup: "--format json" is refused as unknown, and only --json
// asks for that output.
constexpr ChartFormat CHART_FORMATS[] = {
    {"bmp", OutputKind::BMP},
    {"png", OutputKind::PNG},
    {"svg", OutputKind::SVG},
};

std::string format_names() {
    std::string names;
    for (const ChartFormat& f : CHART_FORMATS) {
        if (!names.empty()) names += ", ";
        names += f.name;
    }
    return names;
}

// Written by hand, apart from the format names and the job count. An option registered in
// parse_command_line() does not appear here by itself, so both places change together.
std::string help_text(unsigned default_jobs) {
    return "Usage: dezadari [OPTIONS] FILE...\n"
           "       dezadari            (no arguments: the interactive dialogue)\n"
           "\n"
           "Reads each AT data FILE, finds the principal components of its 60 kept\n"
           "channels and writes the chart of the first three as <stem>eig.bmp beside\n"
           "the FILE, <stem> being the file name without a final .txt. Asks nothing\n"
           "and opens no window. Files are processed in parallel and reported in the\n"
           "order given.\n"
           "\n"
           "Options:\n"
           "  -o, --output-dir DIR  write the outputs into DIR (made when missing)\n"
           "                        instead of beside each FILE\n"
           "      --format LIST     chart formats, comma-separated: " +
           format_names() +
           "\n"
           "                        (default: bmp)\n"
           "      --json            also write <stem>eig.json, the numbers of the chart\n"
           "      --summary FILE    write a CSV table to FILE, one row per input\n"
           "      --html FILE       write an overview page of all inputs to FILE\n"
           "                        (adds png charts unless png or svg is asked for;\n"
           "                        shows the png charts when both are)\n"
           "      --transcript      print each file's console lines instead of its\n"
           "                        one-line report\n"
           "  -j, --jobs N          process N files at once (default: the processors\n"
           "                        this program may use, here " +
           std::to_string(default_jobs) +
           ")\n"
           "  -h, --help            print this help and exit\n"
           "      --version         print the version and exit\n"
           "  --                    end of the options: all later arguments are FILEs\n"
           "\n"
           "Standard output gets one line per file done, fields separated by tabs:\n"
           "  FILE  beats=N  pc1=P  pc2=P  pc3=P  outputs=PATH;PATH...\n"
           "P being the percentage of the total variance that the component explains.\n"
           "A file that fails gets the line \"dezadari: FILE: MESSAGE\" on standard\n"
           "error instead, and the other files go on.\n"
           "\n"
           "Exit status: 0 every file done, 1 at least one failed, 2 usage error,\n"
           "130 or 143 interrupted (SIGINT or SIGTERM).\n"
           "See dezadari(1) for the output files, the summary columns and examples.\n";
}

// Leaves run untouched, so that run_command_line() prints err and returns status 2 before it plans
// or writes anything.
CommandLine usage_error(const std::string& message) {
    CommandLine c;
    c.status = 2;
    c.err = "dezadari: " + message +
            "\n"
            "Usage: dezadari [OPTIONS] FILE...\n"
            "Try 'dezadari --help' for more information.\n";
    return c;
}

// Adds the formats of one --format LIST to formats, dropping repeats;
// false with message set at the first name that is not a format.
bool add_formats(std::string_view list, std::vector<OutputKind>& formats, std::string& message) {
    // Takes one name per turn from the front of list. "png,bmp,png" appends PNG, then BMP, and
    // skips the second "png". An empty name, as in "png," or an empty list, matches no table entry
    // and fails. Names accepted before a failure stay in formats, so the caller must give up the
    // whole command line.
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const auto f = std::find_if(std::begin(CHART_FORMATS), std::end(CHART_FORMATS),
                                    [&](const ChartFormat& c) { return c.name == name; });
        if (f == std::end(CHART_FORMATS)) {
            message = "unknown format '" + std::string(name) + "' in --format (known: " + format_names() + ")";
            return false;
        }
        if (std::find(formats.begin(), formats.end(), f->kind) == formats.end()) formats.push_back(f->kind);
        // Has to come before remove_prefix: with no comma left, comma + 1 wraps round to 0,
        // nothing would be removed and the loop would never end.
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// Lets plan_inputs() take JSON from options.json alone, so that a JSON entry among the formats
// cannot plan the same file twice.
bool is_chart(OutputKind k) { return k != OutputKind::JSON; }

}  // namespace

std::string_view extension(OutputKind kind) {
    switch (kind) {
        case OutputKind::BMP:
            return "bmp";
        case OutputKind::PNG:
            return "png";
        case OutputKind::SVG:
            return "svg";
        case OutputKind::JSON:
            return "json";
    }
    return "";
}

// The shape matters to overview_page(), which takes what follows the first space and drops the
// last character: "dezadari unknown\n" becomes "unknown". Keep one space after the program's name
// and the closing newline.
std::string version_text() { return "dezadari " DEZADARI_VERSION "\n"; }

// Works in stages, and the first that has something to say returns. Syntax errors from CLI11 come
// first, then help, version, unknown options, bad values and last a missing FILE. So "--help
// --bogus" prints the help, while "--help --jobs" without a value is a usage error.
CommandLine parse_command_line(const std::vector<std::string>& args, unsigned default_jobs) {
    CLI::App app("", "dezadari");
    // Built for Windows, CLI11 would take "/name" for an option; here it is a path on every system.
    app.allow_windows_style_options(false);
    // The help is this file's own text (help_text); CLI11 only parses.
    app.set_help_flag();
    // Keeps an unknown option from throwing inside parse(); it is collected in remaining() and
    // reported further down, after help and version have had their turn.
    app.allow_extras();
    bool help = false, version = false;
    BatchOptions o;
    std::vector<std::string> format_lists;
    // Held as text so that the range check and its message are made here and not by CLI11's number
    // conversion.
    std::string jobs;
    // An option given twice takes its last value, as most tools do.
    constexpr auto last = CLI::MultiOptionPolicy::TakeLast;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("-o,--output-dir", o.output_dir)->multi_option_policy(last);
    // An option bound to a vector would otherwise go on taking arguments, and "--format png a.txt"
    // would swallow a.txt as a second list. Repeating --format still adds a list each time.
    app.add_option("--format", format_lists)->allow_extra_args(false);
    app.add_flag("--json", o.json);
    app.add_option("--summary", o.summary)->multi_option_policy(last);
    app.add_option("--html", o.html)->multi_option_policy(last);
    app.add_flag("--transcript", o.transcript);
    app.add_option("-j,--jobs", jobs)->multi_option_policy(last);
    app.add_option("FILE", o.files);

    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // After the reversal the program's name, args[0], stands last: {dezadari, -j, 2, a.txt} has
    // become {a.txt, 2, -j, dezadari}. Left in, it would be parsed as a FILE.
    if (!reversed.empty()) reversed.pop_back();
    try {
        // ArgumentMismatch derives from ParseError, so this handler must stand before the general
        // one or it would never be reached.
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11 says "--output-dir: 1 required TEXT missing"; the option's name leads.
        const std::string what = e.what();
        if (what.find("missing") == std::string::npos) return usage_error(what);
        return usage_error(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    if (help) {
        CommandLine c;
        c.out = help_text(default_jobs);
        return c;
    }
    if (version) {
        CommandLine c;
        c.out = version_text();
        return c;
    }
    // The unknown options, in the order given (every other argument is a
    // FILE); CLI11 counts the "--" that ends the options among them.
    for (const std::string& extra : app.remaining()) {
        if (extra != "--") return usage_error("unknown option '" + extra + "'");
    }

    for (const char* name : {"--output-dir", "--summary", "--html"}) {
        // Later code reads an empty name as "option not given", so an empty value would be ignored
        // without a word. count() tells the two cases apart. Only the last value is tested, since
        // that is the one that holds.
        if (app.count(name) > 0 && app[name]->as<std::string>().empty())
            return usage_error(std::string(name) + " needs a name, not an empty one");
    }
    // The first --format replaces the default formats instead of adding to them; several lists
    // then build up together, so "--format png --format svg" gives both.
    if (!format_lists.empty()) o.formats.clear();
    for (const std::string& list : format_lists) {
        std::string message;
        if (!add_formats(list, o.formats, message)) return usage_error(message);
    }
    // The overview page shows each chart as an image a browser can open.
    if (!o.html.empty() && std::find(o.formats.begin(), o.formats.end(), OutputKind::PNG) == o.formats.end() &&
        std::find(o.formats.begin(), o.formats.end(), OutputKind::SVG) == o.formats.end())
        o.formats.push_back(OutputKind::PNG);

    o.jobs = default_jobs > 0 ? default_jobs : 1;
    if (app.count("--jobs") > 0) {
        unsigned long n = 0;
        const char* end = jobs.data() + jobs.size();
        // from_chars skips no blanks and takes no sign for an unsigned number, so " 4", "+4" and
        // "-1" all fail. It stops quietly at the first other character: "8x" reads 8 with p short
        // of end, which is why p is compared too. The upper limit also makes the narrowing to
        // unsigned lossless.
        const auto [p, ec] = std::from_chars(jobs.data(), end, n);
        if (jobs.empty() || ec != std::errc() || p != end || n < 1 || n > 4096)
            return usage_error("--jobs needs a whole number from 1 to 4096, not '" + jobs + "'");
        o.jobs = unsigned(n);
    }
    if (o.files.empty()) return usage_error("no FILE given");

    CommandLine c;
    // The one place where run is set; each earlier return leaves it alone and only prints.
    c.run = true;
    c.options = std::move(o);
    return c;
}

std::string file_stem(std::string_view path) {
    const std::size_t slash = path.find_last_of(kit::platform::path_separators());
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() >= 4) {
        const std::string_view tail = name.substr(name.size() - 4);
        // Setting bit 0x20 folds an ASCII capital to its small letter ('T' 0x54 becomes 0x74), so
        // "a.TXT" gives "a". Only one ending goes: "a.txt.txt" gives "a.txt", and a file named
        // just ".txt" gives an empty stem.
        const bool txt = tail[0] == '.' && (tail[1] | 0x20) == 't' && (tail[2] | 0x20) == 'x' && (tail[3] | 0x20) == 't';
        if (txt) name.remove_suffix(4);
    }
    return std::string(name);
}

// The result can be put straight before a file name: "data/a.txt" gives "data/", and with
// output_dir "charts" it gives "charts/". Empty stands for the current folder.
std::string output_folder(std::string_view path, std::string_view output_dir) {
    std::string folder;
    if (!output_dir.empty()) {
        folder = output_dir;
    } else {
        const std::size_t slash = path.find_last_of(kit::platform::path_separators());
        if (slash != std::string_view::npos) folder = path.substr(0, slash + 1);
    }
    // An empty folder must stay empty; a separator added to it would turn the current folder into
    // the root.
    if (!folder.empty() && kit::platform::path_separators().find(folder.back()) == std::string_view::npos) folder += '/';
    return folder;
}

// The first input to claim an output name keeps it. A later one with the same key gets a conflict
// text, which process_one() reports as that file's failure without processing it. It still takes
// its place in the list, so reports keep the order given.
std::vector<InputFile> plan_inputs(const BatchOptions& options) {
    std::vector<InputFile> inputs;
    // The folder of each input's outputs as the file system sees it, with the
    // stem: two inputs with the same key would write the same files.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        InputFile in;
        in.index = i;
        in.path = options.files[i];
        in.stem = file_stem(in.path);
        // The chart's title: the stem's characters, cut after 7.
        in.title = kit::platform::path_characters(in.stem);
        // The min keeps a shorter title as it is; a plain resize to 7 would pad it.
        in.title.resize(std::min<std::size_t>(in.title.size(), 7));
        const std::string folder = output_folder(in.path, options.output_dir);
        for (const OutputKind k : options.formats) {
            if (is_chart(k)) in.outputs.push_back({k, folder + in.stem + "eig." + std::string(extension(k))});
        }
        if (options.json) in.outputs.push_back({OutputKind::JSON, folder + in.stem + "eig.json"});

        std::error_code ec;
        const fs::path where = kit::platform::filesystem_path(folder.empty() ? "." : folder);
        // Resolves links in the part of the path that exists and accepts a missing rest, which is
        // needed because run_command_line() plans the inputs before it makes the output folder.
        fs::path real = fs::weakly_canonical(where, ec);
        if (ec) real = fs::absolute(where, ec).lexically_normal();
        // Joining with an empty name ends the folder in a separator. Without it, folder "/d/a"
        // with stem "bc" and folder "/d/ab" with stem "c" would both give "/d/abc". The extension
        // can stay out, as all inputs share the same formats.
        std::string key = kit::platform::path_string(real / "") + in.stem;
        for (std::size_t j = 0; j < keys.size(); ++j) {
            // Stops at the first match in effect: that is the earliest input with this key, the
            // one that has no clash of its own and does write the output.
            if (keys[j] == key && in.conflict.empty()) {
                const std::string output = in.outputs.empty() ? folder + in.stem : in.outputs.front().path;
                in.conflict = "its output " + output + " would overwrite that of " + inputs[j].path;
            }
        }
        // keys and inputs grow together, so that keys[j] belongs to inputs[j] in the search above.
        keys.push_back(std::move(key));
        inputs.push_back(std::move(in));
    }
    return inputs;
}
