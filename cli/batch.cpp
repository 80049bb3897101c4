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
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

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
    Reporter(const BatchOptions& options, std::size_t total, const BatchIO& io, FileListener* listener)
        : options_(options), io_(io), listener_(listener), total_(total), start_(Clock::now()),
          progress_(io.progress && total > 1 && options.progress != BatchOptions::Progress::NEVER &&
                    (options.progress == BatchOptions::Progress::ALWAYS || !io.out_is_pipe)) {
        // Room for every file at once, never moved as it fills; its pages are
        // the system's to give as the entries come (a large block is mapped).
        ended_.reserve(total);
    }

    // Takes the outcome of input i and sends out every report now due. Only
    // the outcomes that wait for an earlier file are held (about as many as
    // there are jobs); a reported one leaves its StudyEntry behind.
    void finish(std::size_t i, FileOutcome outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (!outcome.result.ok) ++failed_;
        if (i != next_) {
            waiting_.emplace(i, std::move(outcome));
        } else {
            deliver(outcome);
            for (auto at = waiting_.begin(); at != waiting_.end() && at->first == next_; at = waiting_.erase(at))
                deliver(at->second);
            room_.notify_all();
        }
        draw();
    }

    // Holds the worker that took input i while it is more than `ahead`
    // inputs past the first one not reported, so that a slow file does not
    // leave the outcomes of all the files after it waiting in memory (the
    // files in between are in flight, so the wait ends). False when stopped
    // meanwhile: the file is not to start.
    bool wait_turn(std::size_t i, std::size_t ahead, const std::function<int()>& stop) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (i >= next_ + ahead) {
            if (stop() != 0) return false;
            room_.wait_for(lock, std::chrono::milliseconds(100));
        }
        return true;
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
        r.ended = std::move(ended_);
        return r;
    }

private:
    void deliver(FileOutcome& o) {
        report(o);
        if (listener_) listener_->reported(o);
        ended_.push_back(study_entry(o.result));
        ++next_;
    }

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
    FileListener* listener_;
    std::mutex mutex_;
    std::condition_variable room_;                // next_ has moved on
    std::map<std::size_t, FileOutcome> waiting_;  // ended before an earlier file, by index
    std::vector<StudyEntry> ended_;               // the reported files, in order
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

namespace {

// What the page says of itself: the program's version, when, which charts, the signs.
OverviewInfo overview_info(const std::string& generated_at, const std::string& chart_format, const std::string& signs) {
    std::string version = version_text();
    version = version.substr(version.find(' ') + 1);
    version.pop_back();
    return {version, generated_at, chart_format, signs};
}

// The folder the page at page_path is in, as the system resolves it.
std::string page_folder(const std::string& page_path) {
    return kit::platform::path_string(real_folder(kit::platform::filesystem_path(page_path).parent_path()));
}

}  // namespace

std::string overview_page(const std::vector<FileOutcome>& outcomes, const std::string& page_path,
                          const std::string& chart_format, const std::string& generated_at,
                          const std::string& signs) {
    std::vector<FileResult> results;
    results.reserve(outcomes.size());
    for (const FileOutcome& o : outcomes) results.push_back(o.result);
    // The links go from where the page really is to where each output really
    // is: the folders resolved as the system resolves them (a symbolic link,
    // "link/.."), not as the names read.
    for (FileResult& r : results)
        for (std::string& o : r.outputs) {
            const fs::path p = kit::platform::filesystem_path(o);
            o = kit::platform::path_string(real_folder(p.parent_path()) / p.filename());
        }
    return overview_html(results, overview_info(generated_at, chart_format, signs), page_folder(page_path));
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
                      const BatchIO& io, FileListener* listener) {
    return run_batch(
        options, inputs.size(), [&inputs](std::size_t i) { return inputs[i]; }, process, io, listener);
}

BatchResult run_batch(const BatchOptions& options, std::size_t count, const MakeInput& input,
                      const ProcessFile& process, const BatchIO& io, FileListener* listener) {
    Reporter reporter(options, count, io, listener);
    const std::function<int()> stop = [&] { return io.stop ? io.stop() : 0; };
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> running{0};
    std::mutex m;
    std::condition_variable all_done;

    // Never more threads than files or jobs asked for; fewer when the system
    // has no more to give (a thread or memory limit): the batch goes on with
    // those it could start.
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(options.jobs, count));
    // How far past the first file not yet reported a worker may start one.
    const std::size_t ahead = 4 * workers + 4;
    const auto work = [&] {
        // This thread's own, for all of its files; gone with the thread's work.
        FileWork file_work;
        while (stop() == 0) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count || !reporter.wait_turn(i, ahead, stop)) break;
            FileOutcome o;
            try {
                o = process_one(input(i), process, file_work);
            } catch (const std::exception& e) {
                // The input could not even be formed (no memory left): this
                // file fails, as a failure of its work does, and the batch goes on.
                o = FileOutcome{};
                o.result.error = e.what();
            }
            if (listener) listener->ended(o, i);
            reporter.finish(i, std::move(o));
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

namespace {

// A text file of the study written as the batch goes: what append() is
// given goes, in that order, into the temporary file that
// write_file_atomically() puts in place at end(true), or removes at
// end(false), so that it is as if the whole text had been written at the
// end. The writes run on a thread of their own, so that the report's lock
// is held only while a text is queued; a queue of more than kQueued bytes
// holds append() until the writer catches up. Without a thread (the system
// has none to give) the text is kept and written at the end.
class StreamedFile {
public:
    explicit StreamedFile(std::string path) : path_(std::move(path)) {
        try {
            writer_ = std::thread([this] { write(); });
        } catch (const std::system_error&) {
            kept_ = true;
        }
    }
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;
    ~StreamedFile() {
        std::string reason;
        if (writer_.joinable()) end(false, reason);
    }

    void append(std::string_view text) {
        if (text.empty()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (kept_) {
            queue_ += text;
            return;
        }
        room_.wait(lock, [&] { return queue_.size() < kQueued || over_; });
        if (over_) return;  // the write has failed: the rest is of no use
        queue_ += text;
        lock.unlock();
        ready_.notify_one();
    }

    // Puts the file in place (keep) or removes what was written; false with
    // reason when it could not be written.
    bool end(bool keep, std::string& reason) {
        if (kept_) {
            if (!keep) return true;
            const bool ok = kit::detail::write_file_atomically(
                path_, [&](kit::detail::ByteSink& sink) { return sink.write(queue_.data(), queue_.size()); },
                reason, queue_.size());
            std::string().swap(queue_);
            return ok;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = keep ? Closing::KEEP : Closing::DROP;
        }
        ready_.notify_one();
        writer_.join();
        reason = reason_;
        return ok_ || !keep;
    }

private:
    static constexpr std::size_t kQueued = std::size_t(256) << 10;
    enum class Closing : std::uint8_t { NO, KEEP, DROP };

    void write() {
        std::string reason;
        const bool ok = kit::detail::write_file_atomically(
            path_,
            [&](kit::detail::ByteSink& sink) {
                std::string chunk;
                std::unique_lock<std::mutex> lock(mutex_);
                for (;;) {
                    ready_.wait(lock, [&] { return !queue_.empty() || closing_ != Closing::NO; });
                    if (queue_.empty()) return closing_ == Closing::KEEP;
                    chunk.clear();
                    chunk.swap(queue_);
                    lock.unlock();
                    room_.notify_all();
                    const bool written = sink.write(chunk.data(), chunk.size());
                    lock.lock();
                    if (!written) return false;
                }
            },
            reason);
        std::lock_guard<std::mutex> lock(mutex_);
        ok_ = ok;
        reason_ = std::move(reason);
        over_ = true;
        std::string().swap(queue_);
        room_.notify_all();
    }

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::string queue_;
    Closing closing_ = Closing::NO;
    bool over_ = false;  // the writer is done (or has failed): append() drops the text
    bool ok_ = false;
    bool kept_ = false;  // no writer thread: the text is kept for the end
    std::string reason_;
    std::thread writer_;
};

// Bytes put aside and read back once, in order: an unnamed temporary file
// (gone with the process whatever happens), or memory where the system
// gives none.
class Scratch {
public:
    Scratch() : file_(kit::platform::scratch_file()) {}
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        if (file_) std::fclose(file_);
    }

    void append(std::string_view text) {
        written_ += text.size();
        if (!file_) {
            memory_ += text;
        } else if (!failed_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
            failed_ = true;
        }
    }
    std::uint64_t size() const { return written_; }

    // Passes over the next n bytes; false when they are not there.
    bool skip(std::uint64_t n) {
        if (read_ + n > written_) return false;
        if (file_ && (!reading_ || std::fseek(file_, long(n), SEEK_CUR) != 0)) return false;
        read_ += n;
        return true;
    }

    // Hands the bytes from where the last call ended up to offset end to put,
    // in pieces; false when they cannot be read back, or put fails.
    bool copy_to(std::uint64_t end, const std::function<bool(std::string_view)>& put) {
        if (!file_) {
            const std::string_view piece = std::string_view(memory_).substr(std::size_t(read_), std::size_t(end - read_));
            read_ = end;
            return put(piece);
        }
        if (failed_) return false;
        if (!reading_) {
            if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
            reading_ = true;
            buffer_.resize(std::size_t(1) << 18);
        }
        while (read_ < end) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer_.size(), end - read_));
            if (std::fread(buffer_.data(), 1, n, file_) != n) return false;
            read_ += n;
            if (!put(std::string_view(buffer_.data(), n))) return false;
        }
        return true;
    }

private:
    std::FILE* file_;
    std::string memory_;
    std::vector<char> buffer_;
    std::uint64_t written_ = 0, read_ = 0;
    bool failed_ = false, reading_ = false;
};

// The sink that hands each write to a function (standard output's writes).
class CallSink final : public kit::detail::ByteSink {
public:
    explicit CallSink(const std::function<void(std::string_view)>& put) : put_(put) {}
    bool write(const void* data, std::size_t n) override {
        put_(std::string_view(static_cast<const char*>(data), n));
        return true;
    }

private:
    const std::function<void(std::string_view)>& put_;
};

// The summary, the tables and the page of a study, written as its files are
// reported (see batch.h). A table for standard output is put aside and
// printed at the end; the page's cards are put aside until its head can be
// made.
class StudyFiles final : public FileListener {
public:
    StudyFiles(const BatchOptions& o, bool to_out[4], std::string page_dir, OverviewInfo info, std::size_t files)
        : page_dir_(std::move(page_dir)), info_(std::move(info)) {
        const std::string* names[4] = {&o.summary, &o.loadings, &o.scores, &o.html};
        for (std::size_t t = 0; t < 4; ++t) {
            Table& table = tables_[t];
            if (names[t]->empty()) continue;
            table.used = true;
            table.path = *names[t];
            table.to_out = to_out[t];
            if (t == PAGE) continue;  // the page is written whole at the end, from its cards
            if (table.to_out) table.scratch = std::make_unique<Scratch>();
            else table.file = std::make_unique<StreamedFile>(table.path);
        }
        put(SUMMARY, summary_header());
        put(LOADINGS, loadings_header());
        put(SCORES, scores_header());
        if (tables_[PAGE].used) {
            cards_ = std::make_unique<Scratch>();
            // Room for a scree plot of every file, made once on this thread
            // rather than regrown by the workers that report the files.
            screes_.reserve(files);
        }
    }

    void ended(FileOutcome& o, std::size_t index) const override {
        const FileResult& r = o.result;
        if (tables_[SUMMARY].used) o.texts.summary = summary_row(r);
        if (tables_[LOADINGS].used) o.texts.loadings = loadings_rows(r);
        if (tables_[SCORES].used) o.texts.scores = scores_rows(r);
        if (tables_[PAGE].used) {
            // The links go from where the page really is to where each output
            // really is: the folders resolved as the system resolves them (a
            // symbolic link, "link/.."), not as the names read.
            std::vector<std::string> real;
            real.reserve(r.outputs.size());
            for (const std::string& out : r.outputs) real.push_back(real_path(out));
            real.swap(o.result.outputs);
            Texts& t = o.texts;
            t.card = overview_card(o.result, index, info_, page_dir_, t.scree_at);
            real.swap(o.result.outputs);
            if (t.scree_at != std::string::npos) {
                // Drawn here to the largest scale yet: the study's own unless
                // a later file raises it (rarely: the files of a study are alike).
                const std::vector<StudyEntry> one = {study_entry(r)};
                t.scree_scale = raise_scale(overview_scale(one));
                const std::string scree = overview_scree(one.front(), t.scree_scale);
                t.card.insert(t.scree_at, scree);
                t.scree_size = scree.size();
            }
        }
    }

    void reported(FileOutcome& o) override {
        put(SUMMARY, o.texts.summary);
        put(LOADINGS, o.texts.loadings);
        put(SCORES, o.texts.scores);
        if (cards_) {
            if (o.texts.scree_at != std::string::npos) {
                screes_.push_back({cards_->size() + o.texts.scree_at, o.texts.scree_size, o.texts.scree_scale, entries_});
            }
            cards_->append(o.texts.card);
        }
        ++entries_;
    }

    // Nothing ran: no file is replaced.
    void abandon() {
        for (Table& t : tables_) {
            std::string reason;
            if (t.file) t.file->end(false, reason);
        }
    }

    // Puts the tables and the page in place, in that order, from the files
    // that ended; false (each failure reported on err) when one cannot be.
    bool finish(const std::vector<StudyEntry>& ended, const BatchIO& io) {
        bool ok = true;
        for (const std::size_t t : {SUMMARY, LOADINGS, SCORES}) {
            Table& table = tables_[t];
            std::string reason;
            if (!table.used) continue;
            if (table.to_out) {
                table.scratch->copy_to(table.scratch->size(), [&](std::string_view piece) {
                    io.out(piece);
                    return true;
                });
            } else if (!table.file->end(true, reason)) {
                io.err(message(table.path, reason));
                ok = false;
            }
        }
        if (!tables_[PAGE].used) return ok;
        const double scale = overview_scale(ended);
        const auto produce = [&](kit::detail::ByteSink& sink) {
            const std::function<bool(std::string_view)> put = [&](std::string_view piece) {
                return sink.write(piece.data(), piece.size());
            };
            if (!write_overview_head(ended, info_, put)) return false;
            for (const Scree& s : screes_) {
                if (s.scale == scale) continue;  // drawn to the study's scale: copied as it is
                if (!cards_->copy_to(s.at, put) || !cards_->skip(s.size) ||
                    !put(overview_scree(ended[s.entry], scale)))
                    return false;
            }
            return cards_->copy_to(cards_->size(), put) && put(overview_foot());
        };
        const Table& page = tables_[PAGE];
        if (page.to_out) {
            CallSink sink(io.out);
            produce(sink);
            return ok;
        }
        std::string reason;
        if (!kit::detail::write_file_atomically(page.path, produce, reason, cards_->size())) {
            io.err(message(page.path, reason));
            ok = false;
        }
        return ok;
    }

private:
    enum : std::size_t { SUMMARY, LOADINGS, SCORES, PAGE };
    struct Table {
        bool used = false, to_out = false;
        std::string path;
        std::unique_ptr<StreamedFile> file;  // written as the batch goes
        std::unique_ptr<Scratch> scratch;    // for standard output, at the end
    };
    using Texts = FileOutcome::Texts;
    struct Scree {
        std::uint64_t at;   // where in the cards
        std::size_t size;   // its length there
        double scale;       // what it is drawn to
        std::size_t entry;  // whose
    };

    // The largest of the scales seen and scale, now the largest.
    double raise_scale(double scale) const {
        double seen = scale_.load();
        while (seen < scale && !scale_.compare_exchange_weak(seen, scale)) {
        }
        return std::max(seen, scale);
    }

    void put(std::size_t t, std::string_view text) {
        Table& table = tables_[t];
        if (table.file) table.file->append(text);
        if (table.scratch) table.scratch->append(text);
    }

    // path with its folder resolved (real_folder), each folder once.
    std::string real_path(const std::string& path) const {
        const fs::path p = kit::platform::filesystem_path(path);
        const std::string folder = kit::platform::path_string(p.parent_path());
        {
            std::lock_guard<std::mutex> lock(folders_mutex_);
            if (const auto at = folders_.find(folder); at != folders_.end())
                return kit::platform::path_string(at->second / p.filename());
        }
        fs::path real = real_folder(p.parent_path());
        std::lock_guard<std::mutex> lock(folders_mutex_);
        const auto at = folders_.try_emplace(folder, std::move(real)).first;
        return kit::platform::path_string(at->second / p.filename());
    }

    const std::string page_dir_;
    const OverviewInfo info_;
    Table tables_[4];
    std::unique_ptr<Scratch> cards_;
    std::vector<Scree> screes_;
    mutable std::atomic<double> scale_{0};
    std::size_t entries_ = 0;
    mutable std::mutex folders_mutex_;
    mutable std::unordered_map<std::string, fs::path> folders_;
};

}  // namespace

int run_command_line(const std::vector<std::string>& args, const ProcessFile& process, const BatchIO& io,
                     unsigned default_jobs) {
    CommandLine c = parse_command_line(args, default_jobs);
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
    // (The files the batch writes once; the FILEs are the inputs' and not copied.)
    BatchOptions written;
    written.sign_reference = o.sign_reference;
    if (!summary_out) written.summary = o.summary;
    if (!page_out) written.html = o.html;
    if (!loadings_out) written.loadings = o.loadings;
    if (!scores_out) written.scores = o.scores;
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
    // While the batch runs it keeps of each input its FILE (the options') and
    // its conflict, which few have; the worker that takes an input forms the
    // rest again (stem, title, outputs) and drops it with the file's work.
    const std::size_t count = inputs.size();
    std::vector<std::pair<std::size_t, std::string>> conflicts;
    for (InputFile& in : inputs)
        if (!in.conflict.empty()) conflicts.emplace_back(in.index, std::move(in.conflict));
    std::vector<InputFile>().swap(inputs);
    const auto input = [&](std::size_t i) {
        InputFile in = planned_input(o, i, o.files[i]);
        const auto at = std::lower_bound(conflicts.begin(), conflicts.end(), i,
                                         [](const auto& entry, std::size_t index) { return entry.first < index; });
        if (at != conflicts.end() && at->first == i) in.conflict = at->second;
        in.signs = o.signs;
        in.sign_reference = reference;
        return in;
    };
    // The planning's tables are gone; the workers' blocks come from heaps of their own.
    kit::platform::release_free_memory();
    BatchIO batch_io = io;
    batch_io.report_lines = first_out == nullptr;
    // The page shows PNG charts when there are any (the options make sure of
    // png or svg); on standard output its links are relative to the current folder.
    const bool png = std::find(o.formats.begin(), o.formats.end(), OutputKind::PNG) != o.formats.end();
    const std::string page_dir =
        o.html.empty() ? std::string() : page_folder(page_out ? std::string() : o.html);
    bool to_out[4] = {summary_out, loadings_out, scores_out, page_out};
    StudyFiles study(o, to_out, page_dir, overview_info(started, png ? "png" : "svg", signs_text(o)), count);
    BatchResult r = run_batch(o, count, input, process, batch_io, &study);
    if (!r.no_threads.empty()) {
        // Nothing ran: no summary or page of an empty batch replaces an older one.
        study.abandon();
        io.err("dezadari: cannot start worker threads: " + shown_text(r.no_threads) + "\n");
        return 1;
    }
    int status = r.failed > 0 ? 1 : 0;
    if (!study.finish(r.ended, io)) status = 1;

    if (r.stop_signal != 0) {
        io.err("dezadari: stopped by a signal after " + std::to_string(r.ended.size()) + " of " +
               std::to_string(count) + " files\n");
        return 128 + r.stop_signal;
    }
    return status;
}
