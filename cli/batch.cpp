// batch.cpp - the worker threads, the ordered reports, the progress line,
// the summary table and the command line's run (see batch.h).
#include "batch.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "files.h"
#include "filework.h"
#include "names.h"
#include "platform.h"
#include "signref.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string s;
    for (const std::string& p : parts) {
        if (!s.empty()) s += separator;
        s += p;
    }
    return s;
}

// "1:05" or "2:03:07".
std::string clock_text(double seconds) {
    const long s = seconds > 0 ? long(seconds + 0.5) : 0;
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// The line "dezadari: FILE: TEXT", the file's name and the text shown as a
// terminal's line shows them (shown_text).
std::string message(const std::string& file, const std::string& text) {
    return "dezadari: " + shown_text(file) + ": " + shown_text(text) + "\n";
}

// The ordered reports and the progress line; every write to out and err
// goes through here under one lock, so that nothing interleaves.
class Reporter {
public:
    Reporter(const BatchOptions& options, std::size_t total, const BatchIO& io)
        : options_(options), io_(io), slots_(total), total_(total), start_(Clock::now()),
          progress_(io.progress && total > 1 && options.progress != BatchOptions::Progress::NEVER &&
                    (options.progress == BatchOptions::Progress::ALWAYS || !io.out_is_pipe)) {}

    // Stores the outcome of input i and sends out every report now due.
    void finish(std::size_t i, FileOutcome outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (!outcome.result.ok) ++failed_;
        slots_[i] = std::move(outcome);
        while (next_ < total_ && slots_[next_]) {
            report(*slots_[next_]);
            // The lines are out: a long batch keeps only the numbers.
            std::string().swap(slots_[next_]->transcript);
            ++next_;
        }
        draw();
    }

    // Redraws the progress line, at most 10 times a second.
    void tick() {
        std::lock_guard<std::mutex> lock(mutex_);
        draw();
    }

    // Clears the progress line for good and hands back the outcomes that ended.
    BatchResult close() {
        std::lock_guard<std::mutex> lock(mutex_);
        erase_progress();
        progress_ = false;
        BatchResult r;
        r.failed = failed_;
        for (std::optional<FileOutcome>& s : slots_) {
            if (!s) break;
            r.ended.push_back(std::move(*s));
        }
        return r;
    }

private:
    // The progress line: "37/500 files, 2 failed, 41.2 files/s, 0:11 left".
    void draw() {
        if (!progress_) return;
        const Clock::time_point now = Clock::now();
        if (draws_ > 0 && now - last_draw_ < std::chrono::milliseconds(100)) return;
        ++draws_;
        last_draw_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        char line[160];
        if (done_ == 0 || seconds <= 0) {
            std::snprintf(line, sizeof line, "\r\033[K%zu/%zu files, %zu failed", done_, total_, failed_);
        } else {
            const double rate = double(done_) / seconds;
            std::snprintf(line, sizeof line, "\r\033[K%zu/%zu files, %zu failed, %.1f files/s, %s left", done_,
                          total_, failed_, rate, clock_text(double(total_ - done_) / rate).c_str());
        }
        // One column short of the width, so that the line never wraps (its
        // characters are ASCII, a column each, after the 4 bytes of "\r\033[K").
        std::string text = line;
        const unsigned columns = io_.columns ? io_.columns() : 0;
        if (columns > 0) text.resize(std::min<std::size_t>(text.size(), 4 + columns - 1));
        io_.err(text);
        drawn_ = true;
    }

    void erase_progress() {
        if (!drawn_) return;
        io_.err("\r\033[K");
        drawn_ = false;
    }

    // A report erases the progress line when it goes to the same terminal.
    void report(const FileOutcome& o) {
        if (options_.transcript && !o.transcript.empty()) out(o.transcript);
        for (const std::string& w : o.warnings) {
            erase_progress();
            io_.err(message(o.result.file, "warning: " + w));
        }
        if (!o.result.ok) {
            erase_progress();
            io_.err(message(o.result.file, o.result.error));
        } else if (!options_.transcript && io_.report_lines) {
            out(report_line(o.result));
        }
        if (o.result.ok && !o.result.note.empty()) {
            erase_progress();
            io_.err(message(o.result.file, o.result.note));
        }
    }

    void out(std::string_view text) {
        if (io_.out_is_terminal) erase_progress();
        io_.out(text);
    }

    const BatchOptions& options_;
    const BatchIO& io_;
    std::mutex mutex_;
    std::vector<std::optional<FileOutcome>> slots_;
    std::size_t total_, next_ = 0, done_ = 0, failed_ = 0, draws_ = 0;
    Clock::time_point start_, last_draw_{};
    bool progress_, drawn_ = false;
};

FileOutcome process_one(const InputFile& in, const ProcessFile& process, FileWork& work) {
    FileOutcome o;
    FileResult& r = o.result;
    std::string refusal = in.conflict.empty() ? not_a_data_file(in.path) : in.conflict;
    if (refusal.empty()) {
        try {
            o = process(in, work);
        } catch (const std::exception& e) {
            o = FileOutcome{};
            r.error = e.what();
        } catch (...) {
            o = FileOutcome{};
            r.error = "the file's processing failed";
        }
        if (!r.ok && r.error.empty()) r.error = "the file's processing failed";
    } else {
        r.error = std::move(refusal);
    }
    // A failed file leaves no output of its own (unless its run says they
    // stay); a FIFO or a device it wrote into is no output of its own.
    if (!r.ok && !o.keep_outputs) {
        for (const std::string& p : r.outputs) {
            int err = 0;
            if (kit::platform::path_kind(p, err) == kit::platform::PathKind::REGULAR) kit::platform::remove_file(p);
        }
        r.outputs.clear();
    }
    r.file = in.path;
    return o;
}

// True when the folder a file at path goes into exists; reason says otherwise.
bool folder_of_exists(const std::string& path, std::string& reason) {
    const std::size_t slash = path.find_last_of(kit::platform::path_separators());
    if (slash == std::string::npos) return true;
    const std::string folder = path.substr(0, slash + 1);
    int err = 0;
    const kit::platform::PathKind kind = kit::platform::path_kind(folder, err);
    if (kind == kit::platform::PathKind::NONE) {
        reason = "cannot be written: its folder " + folder + ": " + std::strerror(err);
        return false;
    }
    if (kind != kit::platform::PathKind::FOLDER) {
        reason = "cannot be written: " + folder + " is not a folder";
        return false;
    }
    return true;
}

// True when the summary or page name stands for standard output.
bool goes_to_standard_output(const std::string& name) {
    return name == "-" || (!name.empty() && kit::files::is_standard_output(name));
}

// Removes the temporary files that runs killed before they could clean up
// left in the folders of the planned outputs, each folder once.
void remove_stale_temporaries(const std::vector<InputFile>& inputs) {
    std::set<std::string> folders;
    for (const InputFile& in : inputs) {
        for (const PlannedOutput& out : in.outputs) {
            const std::size_t slash = out.path.find_last_of(kit::platform::path_separators());
            folders.insert(slash == std::string::npos ? std::string() : out.path.substr(0, slash + 1));
        }
    }
    for (const std::string& folder : folders) kit::files::remove_stale_temporaries(folder);
}

}  // namespace

std::string not_a_data_file(const std::string& path) {
    int err = 0;
    switch (kit::platform::path_kind(path, err)) {
        case kit::platform::PathKind::FOLDER:
            return "is a folder, not a data file";
        case kit::platform::PathKind::OTHER:
            return "is not a regular file (a pipe, a device or a socket)";
        case kit::platform::PathKind::NONE:
        case kit::platform::PathKind::REGULAR:
            break;
    }
    return {};
}

std::string report_line(const FileResult& r) {
    const std::array<double, 60> share = explained_variance(r);
    std::vector<std::string> outputs;
    for (const std::string& p : r.outputs) outputs.push_back(shown_text(p, ";"));
    return shown_text(r.file) + "\tbeats=" + std::to_string(r.beats) + "\tpc1=" + fixed2(share[0] * 100.0) +
           "\tpc2=" + fixed2(share[1] * 100.0) + "\tpc3=" + fixed2(share[2] * 100.0) + "\toutputs=" + joined(outputs, ';') + "\n";
}

namespace {

// A CSV table of the outcomes: header, then the rows of each in turn.
std::string csv_table(const std::vector<FileOutcome>& outcomes, std::string header,
                      std::string (*rows)(const FileResult&)) {
    for (const FileOutcome& o : outcomes) header += rows(o.result);
    return header;
}

}  // namespace

std::string summary_table(const std::vector<FileOutcome>& outcomes) {
    return csv_table(outcomes, summary_header(), summary_row);
}

std::string loadings_table(const std::vector<FileOutcome>& outcomes) {
    return csv_table(outcomes, loadings_header(), loadings_rows);
}

std::string scores_table(const std::vector<FileOutcome>& outcomes) {
    return csv_table(outcomes, scores_header(), scores_rows);
}

std::string signs_text(const BatchOptions& options) {
    switch (options.signs) {
        case SignRule::SOLVER:
            break;
        case SignRule::LARGEST:
            return "aligned, each component turned so that its loading of largest magnitude is positive";
        case SignRule::REFERENCE:
            return "aligned to " + options.sign_reference +
                   ", each component turned where it runs against that file's loadings";
    }
    return "as the solver gives them";
}

std::string overview_page(const std::vector<FileOutcome>& outcomes, const std::string& page_path,
                          const std::string& chart_format, const std::string& generated_at,
                          const std::string& signs) {
    std::vector<FileResult> results;
    results.reserve(outcomes.size());
    for (const FileOutcome& o : outcomes) results.push_back(o.result);
    std::string version = version_text();
    version = version.substr(version.find(' ') + 1);
    version.pop_back();
    // The links go from where the page really is to where each output really
    // is: the folders resolved as the system resolves them (a symbolic link,
    // "link/.."), not as the names read.
    for (FileResult& r : results)
        for (std::string& o : r.outputs) {
            const fs::path p = kit::platform::filesystem_path(o);
            o = kit::platform::path_string(real_folder(p.parent_path()) / p.filename());
        }
    const fs::path page_dir = real_folder(kit::platform::filesystem_path(page_path).parent_path());
    return overview_html(results, {version, generated_at, chart_format, signs},
                         kit::platform::path_string(page_dir));
}

bool write_outputs(const std::vector<PlannedOutput>& planned, const ProduceOutput& produce,
                   std::vector<std::string>& written, std::string& reason) {
    std::vector<kit::files::Output> outputs;
    outputs.reserve(planned.size());
    for (const PlannedOutput& p : planned)
        outputs.push_back({p.path, [&produce, kind = p.kind](kit::detail::ByteSink& sink) { return produce(kind, sink); }});
    std::string why;
    const std::size_t failed = kit::files::replace_together(outputs, why);
    if (failed < planned.size()) {
        reason = planned[failed].path + ": " + why;
        return false;
    }
    written.clear();
    for (const PlannedOutput& p : planned) written.push_back(p.path);
    return true;
}

BatchResult run_batch(const BatchOptions& options, const std::vector<InputFile>& inputs, const ProcessFile& process,
                      const BatchIO& io) {
    Reporter reporter(options, inputs.size(), io);
    const auto stop = [&] { return io.stop ? io.stop() : 0; };
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> running{0};
    std::mutex m;
    std::condition_variable all_done;

    // Never more threads than files or jobs asked for; fewer when the system
    // has no more to give (a thread or memory limit): the batch goes on with
    // those it could start.
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(options.jobs, inputs.size()));
    const auto work = [&] {
        // This thread's own, for all of its files; gone with the thread's work.
        FileWork file_work;
        while (stop() == 0) {
            const std::size_t i = next.fetch_add(1);
            if (i >= inputs.size()) break;
            reporter.finish(i, process_one(inputs[i], process, file_work));
        }
        if (running.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> lock(m);
            all_done.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    std::string no_thread;
    for (std::size_t t = 0; t < workers; ++t) {
        // Counted before it starts: it may be done before it is stored.
        ++running;
        try {
            threads.push_back(io.start_thread ? io.start_thread(work) : std::thread(work));
            continue;
        } catch (const std::system_error& e) {
            no_thread = e.code().message();
        } catch (const std::bad_alloc&) {
            no_thread = std::generic_category().message(ENOMEM);
        }
        --running;
        break;
    }
    {
        std::unique_lock<std::mutex> lock(m);
        while (running > 0) {
            lock.unlock();
            reporter.tick();
            lock.lock();
            all_done.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; });
        }
    }
    for (std::thread& t : threads) t.join();
    BatchResult r = reporter.close();
    r.stop_signal = stop();
    if (threads.empty()) r.no_threads = no_thread;
    return r;
}

int run_command_line(const std::vector<std::string>& args, const ProcessFile& process, const BatchIO& io,
                     unsigned default_jobs) {
    const CommandLine c = parse_command_line(args, default_jobs);
    if (!c.out.empty()) io.out(c.out);
    if (!c.err.empty()) io.err(c.err);
    if (!c.run) return c.status;
    const BatchOptions& o = c.options;

    // The summary, a table or the page may go to standard output: "-", or a
    // name of the file it writes to (/dev/stdout). It is printed there at the
    // end, and the report lines are not, so that standard output holds it
    // alone; so one of them at most.
    const struct {
        const char* option;
        const std::string& name;
    } whole_batch[] = {{"--summary", o.summary}, {"--loadings", o.loadings}, {"--scores", o.scores}, {"--html", o.html}};
    const char* first_out = nullptr;
    for (const auto& w : whole_batch) {
        if (!goes_to_standard_output(w.name)) continue;
        if (first_out != nullptr) {
            io.err(std::string("dezadari: ") + first_out + " and " + w.option + " cannot both go to standard output\n");
            return 2;
        }
        first_out = w.option;
    }
    const bool summary_out = goes_to_standard_output(o.summary);
    const bool loadings_out = goes_to_standard_output(o.loadings);
    const bool scores_out = goes_to_standard_output(o.scores);
    const bool page_out = goes_to_standard_output(o.html);

    // No file the batch writes may replace a data file or another of its
    // outputs (standard output is none of them).
    std::vector<InputFile> inputs = plan_inputs(o);
    BatchOptions written = o;
    if (summary_out) written.summary.clear();
    if (page_out) written.html.clear();
    if (loadings_out) written.loadings.clear();
    if (scores_out) written.scores.clear();
    if (const std::string clash = overwritten_file(written, inputs); !clash.empty()) {
        io.err("dezadari: " + shown_text(clash) + "\n");
        return 2;
    }
    // The reference of --align-signs=REF, read once for the whole batch.
    std::shared_ptr<Loadings> reference;
    if (o.signs == SignRule::REFERENCE) {
        reference = std::make_shared<Loadings>();
        if (std::string why; !read_sign_reference(o.sign_reference, *reference, why)) {
            io.err("dezadari: the reference " + shown_text(o.sign_reference) + " of --align-signs: " + shown_text(why) +
                   "\n");
            return 2;
        }
    }
    for (InputFile& in : inputs) {
        in.signs = o.signs;
        in.sign_reference = reference;
    }
    if (!o.output_dir.empty()) {
        std::error_code ec;
        const fs::path folder = kit::platform::filesystem_path(o.output_dir);
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder)) {
            io.err(message(o.output_dir, "cannot make the output folder" + (ec ? ": " + ec.message() : std::string())));
            return 1;
        }
    }
    // The summary, the tables and the page are checked before the batch, so that a
    // long batch does not end in a folder that was never there (the output
    // folder, made just now, may hold them: -o charts --html charts/index.html).
    for (const std::string* name : {&o.summary, &o.html, &o.loadings, &o.scores}) {
        std::string reason;
        if (!name->empty() && !goes_to_standard_output(*name) && !folder_of_exists(*name, reason)) {
            io.err(message(*name, reason));
            return 1;
        }
    }
    // The page says when the batch started, in local time.
    char started[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* t = std::localtime(&now)) std::strftime(started, sizeof started, "%Y-%m-%d %H:%M", t);

    remove_stale_temporaries(inputs);
    BatchIO batch_io = io;
    batch_io.report_lines = first_out == nullptr;
    BatchResult r = run_batch(o, inputs, process, batch_io);
    if (!r.no_threads.empty()) {
        // Nothing ran: no summary or page of an empty batch replaces an older one.
        io.err("dezadari: cannot start worker threads: " + shown_text(r.no_threads) + "\n");
        return 1;
    }
    int status = r.failed > 0 ? 1 : 0;

    const auto write_text = [&](const std::string& path, const std::string& text, bool to_out) {
        if (to_out) {
            io.out(text);
            return;
        }
        std::string reason;
        if (!kit::detail::write_file_atomically(
                path, [&](kit::detail::ByteSink& sink) { return sink.write(text.data(), text.size()); }, reason,
                text.size())) {
            io.err(message(path, reason));
            status = 1;
        }
    };
    if (!o.summary.empty()) write_text(o.summary, summary_table(r.ended), summary_out);
    if (!o.loadings.empty()) write_text(o.loadings, loadings_table(r.ended), loadings_out);
    if (!o.scores.empty()) write_text(o.scores, scores_table(r.ended), scores_out);
    if (!o.html.empty()) {
        // The page shows PNG charts when there are any (the options make sure of png or svg).
        const bool png = std::find(o.formats.begin(), o.formats.end(), OutputKind::PNG) != o.formats.end();
        // On standard output its links are relative to the current folder.
        write_text(o.html,
                   overview_page(r.ended, page_out ? std::string() : o.html, png ? "png" : "svg", started,
                                 signs_text(o)),
                   page_out);
    }
    if (r.stop_signal != 0) {
        io.err("dezadari: stopped by a signal after " + std::to_string(r.ended.size()) + " of " +
               std::to_string(inputs.size()) + " files\n");
        return 128 + r.stop_signal;
    }
    return status;
}
