// dezadari.cpp - the library's calls: one run of the pipeline (run.h) on a
// work state of the call's own, its tables turned into a Result as the
// command line turns them into its FileResult (filework.h), its failure into
// a Failure worded as the command line words it.
#include <dezadari/dezadari.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "batch.h"
#include "cli.h"
#include "filework.h"
#include "library_text.h"
#include "offscreen_chart.h"
#include "platform.h"
#include "results.h"
#include "run.h"
#include "signref.h"

namespace dezadari {

Error::Error(Failure failure) : std::runtime_error(failure.message), failure_(std::move(failure)) {}

std::string version() {
    std::string v = version_text();  // "dezadari X.Y\n"
    if (!v.empty() && v.back() == '\n') v.pop_back();
    const std::size_t blank = v.rfind(' ');
    return blank == std::string::npos ? v : v.substr(blank + 1);
}

namespace {

// The echo line's name of beats given in memory.
constexpr std::string_view kMemoryName = "<memory>";

Failure failure_of(FailureKind kind, std::string message, std::string_view path = {}) {
    Failure f;
    f.kind = kind;
    f.message = std::move(message);
    f.path = std::string(path);
    return f;
}

// What a call's options come to before any file is read: checked once, so
// that read_many checks them once for all of its files.
struct Prepared {
    ::SignRule rule = ::SignRule::SOLVER;
    Loadings reference;
    bool has_title = false;
    std::u32string title;  // the characters of Options::title
    std::string title_text;  // Options::title as valid UTF-8
    std::optional<Failure> invalid;
};

Prepared prepare(const Options& options) {
    Prepared p;
    switch (options.signs) {
        case SignRule::solver:
            p.rule = ::SignRule::SOLVER;
            break;
        case SignRule::largest:
            p.rule = ::SignRule::LARGEST;
            break;
        case SignRule::reference:
            p.rule = ::SignRule::REFERENCE;
            for (int j = 1; j <= components; ++j) {
                for (int k = 1; k <= kept; ++k) {
                    const float v = options.reference[std::size_t(j - 1)][std::size_t(k - 1)];
                    if (!std::isfinite(v)) {
                        p.invalid = failure_of(FailureKind::invalid_argument,
                                               "the reference's loadings hold a value that is not a finite number "
                                               "(component " + std::to_string(j) + ", kept channel " +
                                                   std::to_string(k) + ")");
                        return p;
                    }
                    p.reference(k, j) = v;
                }
            }
            break;
        default:
            p.invalid = failure_of(FailureKind::invalid_argument,
                                   "the sign rule " + std::to_string(static_cast<int>(options.signs)) +
                                       " is none of solver, largest and reference");
            return p;
    }
    if (options.title) {
        p.has_title = true;
        p.title_text = detail::valid_utf8(*options.title);
        p.title = library::characters_of_utf8(p.title_text);
    }
    return p;
}

// The kind of failure a fault of the data file is.
FailureKind kind_of(const ReadFault& fault) {
    if (fault.what == "file not found") return FailureKind::file_not_found;
    if (fault.what.starts_with("cannot open file") || fault.what == "not a regular file") {
        return FailureKind::cannot_open;
    }
    if (fault.what.starts_with("read error")) return FailureKind::other;  // the system's, not the contents'
    return FailureKind::data_file;
}

// Splits the run's console lines, each ending in '\n', into lines without it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The Result of a run that completed with results.
void fill(Result& out, const Run& run, const FileResult& r) {
    out.beats = r.beats;
    out.kept_channels = r.kept_channels;
    out.channel_means = r.channel_means;
    out.channel_variances = r.channel_variances;
    out.eigenvalues = r.eigenvalues;
    out.explained_variance = explained_variance(r);
    for (int K = 1; K <= KEPT; ++K) {
        for (int J = 1; J <= KEPT; ++J) out.eigenvectors[std::size_t((K - 1) * KEPT + (J - 1))] = run.COV(K, J);
    }
    out.loadings = r.loadings;
    out.map_values = r.map_values;
    out.scores = r.scores;
    out.solver_code = r.solver_code;
    out.signs = r.signs;
}

// What to analyse: a data file, or beats in memory.
struct Source {
    std::string_view path;                       // the data file; empty with values
    const std::int32_t* values = nullptr;        // beats x 64, or null for the file
    std::int32_t beats = 0;
};

// One analysis on work's Run and chart. Throws only what the standard
// library may throw (no memory); everything else is a failure in the outcome.
Outcome run_one(FileWork& work, const Source& source, const Prepared& prepared) {
    Outcome o;
    if (prepared.invalid) {
        o.failure = *prepared.invalid;
        o.failure.path = std::string(source.path);
        return o;
    }
    const bool from_file = source.values == nullptr;
    const std::string path(source.path);
    if (from_file) {
        if (path.find('\0') != std::string::npos) {
            o.failure = failure_of(FailureKind::invalid_argument, "the path holds a NUL byte", path);
            return o;
        }
        // A folder or a pipe is refused before it is opened, as the command line refuses it.
        if (std::string refusal = not_a_data_file(path); !refusal.empty()) {
            o.failure = failure_of(FailureKind::cannot_open, std::move(refusal), path);
            return o;
        }
    }

    Run& run = work.run();
    kit::OffscreenChart& chart = work.chart();
    chart.reset({});

    // The chart's title: the options', else the file's stem as the command line forms it.
    std::u32string title = prepared.title;
    std::string title_text = prepared.title_text;
    if (!prepared.has_title && from_file) {
        title = kit::platform::path_characters(file_stem(path));
        title_text = library::utf8_of(title);
    }

    RunRequest request;
    request.name = from_file ? std::string_view(path) : kMemoryName;
    request.path = path;
    request.values = source.values;
    request.beats = source.beats;
    request.title = std::u32string_view(title);
    request.image = "chart";
    request.signs = prepared.rule;
    request.sign_reference = prepared.rule == ::SignRule::REFERENCE ? &prepared.reference : nullptr;
    console::LineCollector lines;
    const RunOutcome outcome = run_file(run, request, lines, chart);

    if (!outcome.completed) {
        o.failure = failure_of(FailureKind::other, run_failure(outcome), path);
        if (outcome.read_fault) {
            const ReadFault& fault = *outcome.read_fault;
            o.failure.kind = from_file ? kind_of(fault) : FailureKind::invalid_argument;
            o.failure.line = fault.line;
            if (fault.has_text) o.failure.text = fault.text;
        }
        return o;
    }
    if (!outcome.image_saved || !chart.saved()) {
        o.failure = failure_of(FailureKind::other, "the chart could not be saved", path);
        return o;
    }
    FileResult r;
    fill_result(run, r);
    ResultNote note = result_note(outcome, r.beats);
    if (note.fails) {
        o.failure = failure_of(FailureKind::not_meaningful, std::move(note.text), path);
        return o;
    }

    Result& result = o.result.emplace();
    result.file = path;
    result.title = std::move(title_text);
    fill(result, run, r);
    if (!note.text.empty()) result.notes.push_back(std::move(note.text));
    for (const std::string& w : outcome.warnings) result.notes.push_back("warning: " + w);
    result.transcript = lines_of(lines.text);
    return o;
}

// The failure an exception stands for, called in its catch block: what the
// standard library throws (no memory, above all) or anything else.
Failure failure_in_flight(std::string_view path) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return failure_of(FailureKind::other, "not enough memory", path);
    } catch (const std::exception& e) {
        return failure_of(FailureKind::other, e.what(), path);
    } catch (...) {
        return failure_of(FailureKind::other, "the analysis failed", path);
    }
}

// run_one on a work state of its own, never throwing.
Outcome run_alone(const Source& source, const Options& options) noexcept {
    try {
        FileWork work;
        return run_one(work, source, prepare(options));
    } catch (...) {
        Outcome o;
        o.failure = failure_in_flight(source.path);
        return o;
    }
}

Result result_or_throw(Outcome o) {
    if (!o.ok()) throw Error(std::move(o.failure));
    return std::move(*o.result);
}

// The failure of values that are no analysis; nullopt when they are one.
std::optional<Failure> invalid_values(std::span<const std::int32_t> values, std::size_t beats) {
    if (beats < 1 || beats > std::size_t(max_beats)) {
        return failure_of(FailureKind::invalid_argument, "beats = " + std::to_string(beats) + ": an analysis takes 1 to " +
                                                             std::to_string(max_beats) + " beats");
    }
    if (values.size() != beats * std::size_t(channels)) {
        return failure_of(FailureKind::invalid_argument,
                          std::to_string(values.size()) + " values for " + std::to_string(beats) + " beats: " +
                              std::to_string(channels) + " a beat are wanted, " +
                              std::to_string(beats * std::size_t(channels)) + " in all");
    }
    return std::nullopt;
}

}  // namespace

Outcome try_read(std::string_view path, const Options& options) noexcept {
    return run_alone(Source{path, nullptr, 0}, options);
}

Outcome try_analyse(std::span<const std::int32_t> values, std::size_t beats, const Options& options) noexcept {
    try {
        if (std::optional<Failure> invalid = invalid_values(values, beats)) {
            Outcome o;
            o.failure = std::move(*invalid);
            return o;
        }
    } catch (...) {
        Outcome o;
        o.failure = failure_in_flight({});
        return o;
    }
    return run_alone(Source{{}, values.data(), static_cast<std::int32_t>(beats)}, options);
}

Result read(std::string_view path, const Options& options) { return result_or_throw(try_read(path, options)); }

Result analyse(std::span<const std::int32_t> values, std::size_t beats, const Options& options) {
    return result_or_throw(try_analyse(values, beats, options));
}

std::array<std::array<float, kept>, components> reference_loadings(std::string_view path_text) {
    const std::string path(path_text);
    if (path.find('\0') != std::string::npos) {
        throw Error(failure_of(FailureKind::invalid_argument, "the path holds a NUL byte", path));
    }
    int err = 0;
    const kit::platform::PathKind kind = kit::platform::path_kind(path, err);
    if (kind == kit::platform::PathKind::FOLDER || kind == kit::platform::PathKind::OTHER) {
        throw Error(failure_of(FailureKind::cannot_open, not_a_data_file(path), path));
    }
    Loadings ref;
    std::string why;
    if (!read_sign_reference(path, ref, why)) {
        FailureKind fk = FailureKind::data_file;
        if (kind == kit::platform::PathKind::NONE) fk = FailureKind::file_not_found;
        else if (why == "cannot be opened" || why == "cannot be read") fk = FailureKind::cannot_open;
        throw Error(failure_of(fk, std::move(why), path));
    }
    std::array<std::array<float, kept>, components> out{};
    for (int j = 1; j <= components; ++j) {
        for (int k = 1; k <= kept; ++k) out[std::size_t(j - 1)][std::size_t(k - 1)] = ref(k, j);
    }
    return out;
}

std::vector<Outcome> read_many(std::span<const std::string> paths, const Options& options, unsigned jobs,
                               const std::atomic<bool>* stop) {
    std::vector<Outcome> outcomes(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        outcomes[i].failure = failure_of(FailureKind::stopped, "stopped before this file began", paths[i]);
    }
    if (paths.empty()) return outcomes;
    const Prepared prepared = prepare(options);
    std::atomic<std::size_t> next{0};
    const auto work_on = [&]() noexcept {
        try {
            FileWork work;  // the thread's Run and chart, file after file
            for (;;) {
                if (stop != nullptr && stop->load()) return;
                const std::size_t i = next.fetch_add(1);
                if (i >= paths.size()) return;
                try {
                    outcomes[i] = run_one(work, Source{paths[i], nullptr, 0}, prepared);
                } catch (...) {
                    outcomes[i].failure = failure_in_flight(paths[i]);
                }
            }
        } catch (...) {
            // No work state could be made: the files this thread did not take
            // are left to the others (or stay stopped when none is left).
        }
    };
    std::size_t n = jobs == 0 ? kit::platform::usable_processors() : jobs;
    n = std::clamp<std::size_t>(n, 1, paths.size());
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
        try {
            threads.emplace_back(work_on);
        } catch (const std::system_error&) {
            break;  // the threads there are do the work
        }
    }
    if (threads.empty()) work_on();  // not one could start: the calling thread does it all
    for (std::thread& t : threads) t.join();
    return outcomes;
}

}  // namespace dezadari
