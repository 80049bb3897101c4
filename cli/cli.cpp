// cli.cpp - the options of the command line and the names of the outputs.
#include "cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "names.h"
#include "platform.h"

#ifndef DEZADARI_VERSION
#define DEZADARI_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

// The chart formats --format knows, in the order the help lists them.
struct ChartFormat {
    std::string_view name;
    OutputKind kind;
};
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

std::string help_text(unsigned default_jobs) {
    return "Usage: dezadari [OPTIONS] FILE...\n"
           "       dezadari            (no arguments: the interactive dialogue)\n"
           "\n"
           "Reads each AT data FILE, finds the principal components of its 60 kept\n"
           "channels and writes the chart of the first three as <stem>eig.png beside\n"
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
           "                        (default: png; bmp is the dialogue's bitmap)\n"
           "      --json            also write <stem>eig.json, the numbers of the chart\n"
           "      --summary FILE    write a CSV table to FILE, one row per input\n"
           "      --loadings FILE   write a CSV table to FILE, one row per input,\n"
           "                        component and kept channel: its loading and map value\n"
           "      --scores FILE     write a CSV table to FILE, one row per input and\n"
           "                        beat: its scores on components 1 to 3\n"
           "      --html FILE       write an overview page of all inputs to FILE\n"
           "                        (adds png charts unless png or svg is asked for;\n"
           "                        shows the png charts when both are)\n"
           "      --transcript      print each file's console lines instead of its\n"
           "                        one-line report\n"
           "      --progress        draw the progress line on a terminal's standard\n"
           "                        error even when standard output is a pipe\n"
           "      --no-progress     never draw the progress line\n"
           "      --align-signs     turn each component so that its loading of largest\n"
           "                        magnitude is positive\n"
           "      --align-signs=REF turn each component whose loadings run against\n"
           "                        those of REF (a JSON this program wrote, or an AT\n"
           "                        data file)\n"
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

CommandLine usage_error(const std::string& message) {
    CommandLine c;
    c.status = 2;
    c.err = "dezadari: " + shown_text(message) +
            "\n"
            "Usage: dezadari [OPTIONS] FILE...\n"
            "Try 'dezadari --help' for more information.\n";
    return c;
}

// Adds the formats of one --format LIST to formats, dropping repeats;
// false with message set at the first name that is not a format.
bool add_formats(std::string_view list, std::vector<OutputKind>& formats, std::string& message) {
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
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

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

std::string version_text() { return "dezadari " DEZADARI_VERSION "\n"; }

CommandLine parse_command_line(const std::vector<std::string>& args, unsigned default_jobs) {
    CLI::App app("", "dezadari");
    // Built for Windows, CLI11 would take "/name" for an option; here it is a path on every system.
    app.allow_windows_style_options(false);
    // The help is this file's own text (help_text); CLI11 only parses.
    app.set_help_flag();
    app.allow_extras();
    bool help = false, version = false;
    BatchOptions o;
    std::vector<std::string> format_lists;
    std::string jobs;
    // An option given twice takes its last value, as most tools do.
    constexpr auto last = CLI::MultiOptionPolicy::TakeLast;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("-o,--output-dir", o.output_dir)->multi_option_policy(last);
    app.add_option("--format", format_lists)->allow_extra_args(false);
    app.add_flag("--json", o.json);
    app.add_option("--summary", o.summary)->multi_option_policy(last);
    app.add_option("--html", o.html)->multi_option_policy(last);
    app.add_option("--loadings", o.loadings)->multi_option_policy(last);
    app.add_option("--scores", o.scores)->multi_option_policy(last);
    app.add_flag("--transcript", o.transcript);
    // Called as each is met, so that the later of the two wins.
    app.add_flag_callback("--progress", [&o] { o.progress = BatchOptions::Progress::ALWAYS; })->trigger_on_parse();
    app.add_flag_callback("--no-progress", [&o] { o.progress = BatchOptions::Progress::NEVER; })->trigger_on_parse();
    app.add_option("-j,--jobs", jobs)->multi_option_policy(last);
    app.add_option("FILE", o.files);

    // --align-signs and --align-signs=REF are taken here, before "--" (the
    // last one given wins): CLI11 would read a flag alone as "true", and
    // must not take the FILE after it for its value.
    std::vector<std::string> rest;
    bool align = false, ended = false;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& a = args[k];
        ended = ended || a == "--";
        if (!ended && (a == "--align-signs" || a.rfind("--align-signs=", 0) == 0)) {
            align = true;
            o.sign_reference = a.size() > 14 ? a.substr(14) : std::string();
            if (a.size() == 14) return usage_error("--align-signs= needs the name of a reference file");
        } else {
            rest.push_back(a);
        }
    }
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> reversed(rest.rbegin(), rest.rend());
    try {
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

    for (const char* name : {"--output-dir", "--summary", "--html", "--loadings", "--scores"}) {
        if (app.count(name) > 0 && app[name]->as<std::string>().empty())
            return usage_error(std::string(name) + " needs a name, not an empty one");
    }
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
        const auto [p, ec] = std::from_chars(jobs.data(), end, n);
        if (jobs.empty() || ec != std::errc() || p != end || n < 1 || n > 4096)
            return usage_error("--jobs needs a whole number from 1 to 4096, not '" + jobs + "'");
        o.jobs = unsigned(n);
    }
    if (align) o.signs = o.sign_reference.empty() ? SignRule::LARGEST : SignRule::REFERENCE;
    if (o.files.empty()) return usage_error("no FILE given");

    CommandLine c;
    c.run = true;
    c.options = std::move(o);
    return c;
}

std::string file_stem(std::string_view path) {
    const std::size_t slash = path.find_last_of(kit::platform::path_separators());
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() >= 4) {
        const std::string_view tail = name.substr(name.size() - 4);
        const bool txt = tail[0] == '.' && (tail[1] | 0x20) == 't' && (tail[2] | 0x20) == 'x' && (tail[3] | 0x20) == 't';
        if (txt) name.remove_suffix(4);
    }
    return std::string(name);
}

std::string output_folder(std::string_view path, std::string_view output_dir) {
    const std::string_view separators = kit::platform::path_separators();
    std::string folder;
    if (!output_dir.empty()) {
        folder = output_dir;
    } else {
        const std::size_t slash = path.find_last_of(separators);
        if (slash != std::string_view::npos) folder = path.substr(0, slash + 1);
    }
    if (!folder.empty() && separators.find(folder.back()) == std::string_view::npos) {
        // The separator the folder is written with ("w\out" on Windows gives w\out\).
        const std::size_t last = folder.find_last_of(separators);
        folder += last == std::string::npos ? '/' : folder[last];
    }
    return folder;
}

namespace {

// Keys that tell whether two paths lead to one file. A file that is there is
// known by its identity, whatever its name; one not yet made by its folder
// and its name as the file system compares names, the folder known by its
// identity too or, not there yet, by where it would be. Each folder, as
// written, is looked up once.
class FileKeys {
public:
    using Key = std::string;

    // The key of the file at path.
    Key file(std::string_view path);
    // The same for a file the batch writes, which is seldom there yet: a
    // name its folder does not hold (the folder read once, by the hashes of
    // its names) is known not to be there without asking the system.
    Key output(std::string_view path);
    // The key of a folder as a path names it ("dir/", "" for the working folder).
    Key folder(std::string_view folder);
    // The key of the file called name in the folder of key folder.
    static Key in_folder(const Key& folder, std::string_view name);

private:
    static Key identity_key(const kit::platform::FileIdentity& id);
    // The sorted hashes of the names in folder (as written; "" the working
    // folder), none when it is not there; false when it cannot be read.
    bool names_in(const std::string& folder, const std::vector<std::size_t>*& names);

    std::unordered_map<std::string, Key> folders_;
    std::unordered_map<std::string, std::optional<std::vector<std::size_t>>> listings_;
};

bool FileKeys::names_in(const std::string& folder, const std::vector<std::size_t>*& names) {
    auto [at, fresh] = listings_.try_emplace(folder);
    if (fresh) {
        std::error_code ec;
        fs::directory_iterator it(folder.empty() ? fs::path(".") : kit::platform::filesystem_path(folder), ec);
        std::vector<std::size_t> hashes;
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            hashes.push_back(std::hash<std::string>{}(kit::platform::name_key(kit::platform::path_string(it->path().filename()))));
        // A folder that is not there holds nothing; one that cannot be read
        // is asked about each name.
        if (!ec || ec == std::errc::no_such_file_or_directory) {
            std::sort(hashes.begin(), hashes.end());
            at->second = std::move(hashes);
        }
    }
    names = at->second ? &*at->second : nullptr;
    return names != nullptr;
}

FileKeys::Key FileKeys::output(std::string_view path) {
    const std::size_t slash = path.find_last_of(kit::platform::path_separators());
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder_part(path.substr(0, at));
    const std::string_view name = path.substr(at);
    const std::vector<std::size_t>* names = nullptr;
    // A name that may stand for another ("~": a short name; ":" a stream, on
    // Windows) or be no plain name at all is asked about.
    const bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("~:") == std::string_view::npos;
    if (plain && names_in(folder_part, names)) {
        const std::size_t hash = std::hash<std::string>{}(kit::platform::name_key(name));
        if (!std::binary_search(names->begin(), names->end(), hash)) return in_folder(folder(folder_part), name);
    }
    return file(path);
}

FileKeys::Key FileKeys::folder(std::string_view folder) {
    const auto [at, fresh] = folders_.try_emplace(std::string(folder));
    if (!fresh) return at->second;
    const std::string where = folder.empty() ? std::string(".") : std::string(folder);
    kit::platform::FileIdentity id;
    if (kit::platform::file_identity(where, id)) {
        at->second = identity_key(id);
    } else {
        // Not there yet (an output folder the batch makes): where it would be.
        const fs::path real = real_folder(kit::platform::filesystem_path(where));
        at->second = "?" + kit::platform::name_key(kit::platform::path_string(real / ""));
    }
    return at->second;
}

FileKeys::Key FileKeys::file(std::string_view path) {
    std::string named(path);
    kit::platform::FileIdentity id;
    // A symbolic link to a file not made yet stands for that file (as many
    // links on as the system follows).
    for (int links = 0; links <= 40; ++links) {
        if (kit::platform::file_identity(named, id)) return identity_key(id);
        std::error_code ec;
        const fs::path link = kit::platform::filesystem_path(named);
        if (!fs::is_symlink(fs::symlink_status(link, ec))) break;
        const fs::path target = fs::read_symlink(link, ec);
        if (ec) break;
        named = kit::platform::path_string(target.is_absolute() ? target : link.parent_path() / target);
    }
    const std::size_t slash = named.find_last_of(kit::platform::path_separators());
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return in_folder(folder(std::string_view(named).substr(0, name)), std::string_view(named).substr(name));
}

FileKeys::Key FileKeys::in_folder(const Key& folder, std::string_view name) {
    // '/' stands in no identity's key: a name in a folder never meets a file's identity.
    return folder + "/" + kit::platform::name_key(name);
}

FileKeys::Key FileKeys::identity_key(const kit::platform::FileIdentity& id) {
    return "#" + std::to_string(id.volume) + ":" + std::to_string(id.file);
}

}  // namespace

fs::path real_folder(const fs::path& folder) {
    std::error_code ec;
    const fs::path named = folder.empty() ? fs::path(".") : folder;
    // Made absolute first: a relative name none of whose parts exists would
    // stay relative, and "new/" would not meet "./new/".
    const fs::path real = fs::weakly_canonical(fs::absolute(named, ec), ec);
    return ec ? fs::absolute(named, ec).lexically_normal() : real;
}

InputFile planned_input(const BatchOptions& options, std::size_t index, const std::string& path) {
    InputFile in;
    in.index = index;
    in.path = path;
    in.stem = file_stem(in.path);
    // The chart's title: the stem's characters (the chart page cuts them where they would meet its labels).
    in.title = kit::platform::path_characters(in.stem);
    const std::string folder = output_folder(in.path, options.output_dir);
    in.outputs.reserve(options.formats.size() + (options.json ? 1 : 0));
    for (const OutputKind k : options.formats) {
        if (is_chart(k)) in.outputs.push_back({k, folder + in.stem + "eig." + std::string(extension(k))});
    }
    if (options.json) in.outputs.push_back({OutputKind::JSON, folder + in.stem + "eig.json"});
    return in;
}

std::vector<InputFile> plan_inputs(const BatchOptions& options) {
    std::vector<InputFile> inputs;
    inputs.reserve(options.files.size());
    FileKeys keys;
    // Each input's output folder and stem, as the file system sees them, with
    // the first input that has them: two inputs of one key would write the
    // same files.
    const auto key_of = [&](const std::size_t& i) {
        return FileKeys::in_folder(keys.folder(output_folder(inputs[i].path, options.output_dir)), inputs[i].stem);
    };
    detail::ClaimTable<std::size_t> claimed(key_of, options.files.size());
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        InputFile in = planned_input(options, i, options.files[i]);
        const std::string folder = output_folder(in.path, options.output_dir);
        const std::size_t slash = in.path.find_last_of(kit::platform::path_separators());
        const bool named = in.path.size() > (slash == std::string::npos ? 0 : slash + 1);
        if (kit::platform::is_unmatched_pattern(in.path)) {
            in.conflict = "no file matches " + in.path;
        } else if (in.stem.empty() && named) {
            in.conflict = "has no name before .txt: its outputs would be nameless";
        } else {
            if (const std::size_t* first = claimed.claim(FileKeys::in_folder(keys.folder(folder), in.stem), i)) {
                const std::string output = in.outputs.empty() ? folder + in.stem : in.outputs.front().path;
                in.conflict = "its output " + output + " would overwrite that of " + inputs[*first].path;
            }
        }
        inputs.push_back(std::move(in));
    }
    return inputs;
}

namespace {

// A file of the batch as overwritten_file() names it: WHAT PATH, or WHAT PATH of OF
// (the names are the options' and the inputs', which outlive the table).
struct Claim {
    const char* what;
    const std::string* path;
    const std::string* of = nullptr;
};

std::string claim_text(const Claim& c) {
    std::string text = c.what + *c.path;
    if (c.of) text += " of " + *c.of;
    return text;
}

}  // namespace

std::string overwritten_file(const BatchOptions& options, const std::vector<InputFile>& inputs) {
    FileKeys keys;
    // What each file of the batch is, by key: the inputs first (one given
    // twice is a duplicate, refused as a file), then every file written,
    // which may be none of them. The words are made only for a clash.
    std::size_t files = 5;
    for (const InputFile& in : inputs) files += 1 + in.outputs.size();
    detail::ClaimTable<Claim> claimed([&](const Claim& c) { return keys.file(*c.path); }, files);
    for (const InputFile& in : inputs) claimed.claim(keys.file(in.path), Claim{"the input ", &in.path});
    if (!options.sign_reference.empty())
        claimed.claim(keys.file(options.sign_reference), Claim{"the reference ", &options.sign_reference});
    const auto write = [&](const Claim& what) {
        const Claim* first = claimed.claim(keys.output(*what.path), what);
        // A device or a pipe (/dev/null, /dev/stdout) is written into, never
        // replaced: two outputs there overwrite no file.
        int err = 0;
        if (!first || kit::platform::path_kind(*what.path, err) == kit::platform::PathKind::OTHER) return std::string();
        return claim_text(what) + " would overwrite " + claim_text(*first);
    };
    for (const InputFile& in : inputs) {
        if (!in.conflict.empty()) continue;  // never processed: writes nothing
        for (const PlannedOutput& out : in.outputs) {
            if (std::string clash = write({"the output ", &out.path, &in.path}); !clash.empty()) return clash;
        }
    }
    // The batch's own outputs; one the batch writes once for all its inputs
    // joins this table.
    const struct {
        const std::string& path;
        const char* what;
    } whole_batch[] = {{options.summary, "the summary "},
                       {options.html, "the page "},
                       {options.loadings, "the loadings table "},
                       {options.scores, "the scores table "}};
    for (const auto& b : whole_batch) {
        if (b.path.empty()) continue;
        if (std::string clash = write({b.what, &b.path}); !clash.empty()) return clash;
    }
    return {};
}
