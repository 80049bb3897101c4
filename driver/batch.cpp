// batch.cpp - the worker threads, the ordered reports, the progress line,
// the summary table and the command line's run (see batch.h).
#include "batch.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "bmp.h"
#include "platform.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A share of the variance as a percentage with 2 decimals; empty when not finite.
std::string percent(double share) {
    if (!std::isfinite(share)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 100.0 * share);
    return buf;
}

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

// Why a FILE is refused before it is opened: a folder, or a file that is not
// a regular file (a pipe would block the reader, a device never end).
// Empty when it is a regular file or does not exist (the reader reports that).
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

// The ordered reports and the progress line; every write to out and err
// goes through here under one lock, so that nothing interleaves.
class Reporter {
public:
    Reporter(const BatchOptions& options, std::size_t total, const BatchIO& io)
        : options_(options), io_(io), slots_(total), total_(total), start_(Clock::now()),
          progress_(io.progress && total > 1) {}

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
        io_.err(line);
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
        if (!o.result.ok) {
            erase_progress();
            io_.err("dezadari: " + o.result.file + ": " + o.result.error + "\n");
        } else if (!options_.transcript) {
            out(report_line(o.result));
        }
        if (o.result.ok && !o.note.empty()) {
            erase_progress();
            io_.err("dezadari: " + o.result.file + ": " + o.note + "\n");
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

FileOutcome process_one(const InputFile& in, const BatchOptions& options, const ProcessFile& process) {
    FileOutcome o;
    FileResult& r = o.result;
    std::string refusal = in.conflict.empty() ? not_a_data_file(in.path) : in.conflict;
    if (refusal.empty()) {
        try {
            o = process(in, options);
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
    // A failed file leaves no output of its own (unless its run says they stay).
    if (!r.ok && !o.keep_outputs) {
        for (const std::string& p : r.outputs) kit::platform::remove_file(p);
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

// The path as the file system resolves it, for telling whether two names
// are one file (a file that does not exist yet included).
fs::path same_file_key(const std::string& path) {
    std::error_code ec;
    const fs::path named = kit::platform::filesystem_path(path);
    fs::path real = fs::weakly_canonical(named, ec);
    if (ec) real = fs::absolute(named, ec).lexically_normal();
    return real;
}

}  // namespace

std::string report_line(const FileResult& r) {
    const std::array<double, 60> share = explained_variance(r);
    return r.file + "\tbeats=" + std::to_string(r.beats) + "\tpc1=" + percent(share[0]) + "\tpc2=" + percent(share[1]) +
           "\tpc3=" + percent(share[2]) + "\toutputs=" + joined(r.outputs, ';') + "\n";
}

std::string summary_table(const std::vector<FileOutcome>& outcomes) {
    std::string t = summary_header();
    for (const FileOutcome& o : outcomes) t += summary_row(o.result);
    return t;
}

std::string overview_page(const std::vector<FileOutcome>& outcomes, const std::string& page_path,
                          const std::string& chart_format, const std::string& generated_at) {
    std::vector<FileResult> results;
    results.reserve(outcomes.size());
    for (const FileOutcome& o : outcomes) results.push_back(o.result);
    std::string version = version_text();
    version = version.substr(version.find(' ') + 1);
    version.pop_back();
    const std::size_t slash = page_path.rfind('/');
    const std::string page_dir = slash == std::string::npos ? std::string() : page_path.substr(0, slash + 1);
    return overview_html(results, {version, generated_at, chart_format}, page_dir);
}

bool write_outputs(const std::vector<PlannedOutput>& planned, const ProduceOutput& produce,
                   std::vector<std::string>& written, std::string& reason) {
    std::vector<std::string> done;
    for (const PlannedOutput& p : planned) {
        std::string why;
        const bool ok = kit::detail::write_file_atomically(
            p.path, [&](kit::detail::ByteSink& sink) { return produce(p.kind, sink); }, why);
        if (!ok) {
            for (const std::string& d : done) kit::platform::remove_file(d);
            reason = p.path + ": " + why;
            return false;
        }
        done.push_back(p.path);
    }
    written = std::move(done);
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
        while (stop() == 0) {
            const std::size_t i = next.fetch_add(1);
            if (i >= inputs.size()) break;
            reporter.finish(i, process_one(inputs[i], options, process));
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

    // Neither the summary nor the page may replace a data file or an output of the batch.
    const std::vector<InputFile> inputs = plan_inputs(o);
    for (const std::string* name : {&o.summary, &o.html}) {
        if (name->empty()) continue;
        const fs::path real = same_file_key(*name);
        for (const InputFile& in : inputs) {
            bool clash = same_file_key(in.path) == real;
            for (const PlannedOutput& out : in.outputs) clash = clash || same_file_key(out.path) == real;
            if (clash) {
                io.err("dezadari: " + *name + ": would overwrite " + in.path + " or one of its outputs\n");
                return 2;
            }
        }
    }
    if (!o.output_dir.empty()) {
        std::error_code ec;
        const fs::path folder = kit::platform::filesystem_path(o.output_dir);
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder)) {
            io.err("dezadari: " + o.output_dir + ": cannot make the output folder" +
                   (ec ? ": " + ec.message() : std::string()) + "\n");
            return 1;
        }
    }
    // The summary and the page are checked before the batch, so that a
    // long batch does not end in a folder that was never there (the output
    // folder, made just now, may hold them: -o charts --html charts/index.html).
    for (const std::string* name : {&o.summary, &o.html}) {
        std::string reason;
        if (!name->empty() && !folder_of_exists(*name, reason)) {
            io.err("dezadari: " + *name + ": " + reason + "\n");
            return 1;
        }
    }
    // The page says when the batch started, in local time.
    char started[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* t = std::localtime(&now)) std::strftime(started, sizeof started, "%Y-%m-%d %H:%M", t);

    BatchResult r = run_batch(o, inputs, process, io);
    if (!r.no_threads.empty()) {
        // Nothing ran: no summary or page of an empty batch replaces an older one.
        io.err("dezadari: cannot start worker threads: " + r.no_threads + "\n");
        return 1;
    }
    int status = r.failed > 0 ? 1 : 0;

    const auto write_text = [&](const std::string& path, const std::string& text) {
        std::string reason;
        if (!kit::detail::write_file_atomically(
                path, [&](kit::detail::ByteSink& sink) { return sink.write(text.data(), text.size()); }, reason,
                text.size())) {
            io.err("dezadari: " + path + ": " + reason + "\n");
            status = 1;
        }
    };
    if (!o.summary.empty()) write_text(o.summary, summary_table(r.ended));
    if (!o.html.empty()) {
        // The page shows PNG charts when there are any (the options make sure of png or svg).
        const bool png = std::find(o.formats.begin(), o.formats.end(), OutputKind::PNG) != o.formats.end();
        write_text(o.html, overview_page(r.ended, o.html, png ? "png" : "svg", started));
    }
    if (r.stop_signal != 0) {
        io.err("dezadari: stopped by a signal after " + std::to_string(r.ended.size()) + " of " +
               std::to_string(inputs.size()) + " files\n");
        return 128 + r.stop_signal;
    }
    return status;
}
