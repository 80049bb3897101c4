// signref.cpp - reading the reference of --align-signs=REF.
#include "signref.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "filework.h"
#include "offscreen_chart.h"
#include "platform.h"
#include "run.h"

namespace {

// A reader of one JSON text that checks its grammar while it looks for the
// top-level "loadings". Nesting is bounded so that no text runs the stack out.
class JsonReader {
public:
    // The reader keeps only pointers into text, so text must outlive it. p_ moves forward and is
    // never set back, which makes a reader good for one pass.
    explicit JsonReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The whole text: one object, white space around it; found tells
    // whether "loadings" was met (and read into ref).
    bool document(Loadings& ref, bool& found, std::string& message) {
        // White space may stand on both sides of the object, but a second value may not: "{} {}"
        // stops at the second brace and is refused.
        space();
        if (!object_top(ref, found, message)) return false;
        space();
        if (p_ != end_) return fail(message, "text after the JSON object");
        return true;
    }

private:
    const char* p_;
    const char* end_;

    static bool fail(std::string& message, const char* what) {
        message = what;
        return false;
    }
    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    // Moves past c only on a match. After a miss only white space has been skipped, so a caller
    // can try ',' and then the closing bracket at the same place.
    bool take(char c) {
        space();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool string(std::string& out) {
        space();
        if (p_ == end_ || *p_ != '"') return false;
        ++p_;
        out.clear();
        while (p_ != end_ && *p_ != '"') {
            if (static_cast<unsigned char>(*p_) < 0x20) return false;
            // The backslash is stored here and the character after it below, without being
            // compared with a quote, so \" does not end the string.
            if (*p_ == '\\') {
                if (++p_ == end_) return false;
                out += '\\';  // kept as written: only the key "loadings" is compared
            }
            out += *p_++;
        }
        // The text ended before the closing quote.
        if (p_ == end_) return false;
        ++p_;
        return true;
    }
    // A number, read to the nearest T (float: the value a shortest text of a float reads back to).
    template <class T>
    bool number(T& v) {
        // The scan gathers every character a number may contain, then from_chars must use up all
        // of them. "1-2" is gathered whole but converted only as far as "1", so it fails. "nan"
        // gathers nothing and fails too, although from_chars alone would accept it. A value out of
        // T's range is also refused.
        space();
        const char* start = p_;
        if (p_ != end_ && *p_ == '-') ++p_;
        while (p_ != end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E' || *p_ == '+' ||
                              *p_ == '-'))
            ++p_;
        const auto [q, ec] = std::from_chars(start, p_, v);
        return ec == std::errc() && q == p_ && p_ != start;
    }
    bool word(std::string_view w) {
        space();
        // The length is compared first so that the view never reaches past end_. A longer word
        // such as "truex" passes here and fails at the caller, which expects a comma or a closing
        // bracket next.
        if (std::size_t(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }
    // Any JSON value, skipped.
    bool value(int depth) {
        // Members of the top object start at depth 1, so a value at depth 64 is still read and one
        // inside it is refused.
        if (depth > 64) return false;
        space();
        if (p_ == end_) return false;
        std::string s;
        double d = 0;
        switch (*p_) {
            case '{':
                ++p_;
                // The empty object is settled before the loop, which demands a member on every
                // turn. That is also why a comma before the closing brace is an error.
                if (take('}')) return true;
                do {
                    if (!string(s) || !take(':') || !value(depth + 1)) return false;
                } while (take(','));
                return take('}');
            case '[':
                ++p_;
                if (take(']')) return true;
                do {
                    if (!value(depth + 1)) return false;
                } while (take(','));
                return take(']');
            case '"':
                return string(s);
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number(d);
        }
    }
    // "loadings": [[60 numbers], [60 numbers], [60 numbers]].
    bool loadings(Loadings& ref, std::string& message) {
        // Values go into ref as they are read, so a failure part of the way leaves ref partly
        // overwritten; callers must not use it after false.
        if (!take('[')) return fail(message, "its \"loadings\" are not an array");
        for (int j = 1; j <= 3; ++j) {
            if (j > 1 && !take(',')) return fail(message, "its \"loadings\" do not hold 3 components");
            if (!take('[')) return fail(message, "its \"loadings\" do not hold 3 arrays");
            for (int i = 1; i <= KEPT; ++i) {
                float v = 0;
                if (i > 1 && !take(',')) return fail(message, "a component of its \"loadings\" has fewer than 60 numbers");
                // A null, which result_json writes for a value that is not finite, fails in
                // number() and ends here.
                if (!number(v) || !std::isfinite(v))
                    return fail(message, "its \"loadings\" hold a value that is not a finite number");
                // The outer array runs over components and the inner over channels, while ref
                // takes the channel first, both counted from 1.
                ref(i, j) = v;
            }
            if (!take(']')) return fail(message, "a component of its \"loadings\" has more than 60 numbers");
        }
        if (!take(']')) return fail(message, "its \"loadings\" hold more than 3 components");
        return true;
    }
    bool object_top(Loadings& ref, bool& found, std::string& message) {
        if (!take('{')) return fail(message, "not a JSON object");
        if (take('}')) return true;
        std::string key;
        do {
            if (!string(key) || !take(':')) return fail(message, "not valid JSON");
            // The first "loadings" counts; a later duplicate is only skipped as an ordinary value.
            if (key == "loadings" && !found) {
                if (!loadings(ref, message)) return false;
                found = true;
            } else if (!value(1)) {
                return fail(message, "not valid JSON");
            }
        } while (take(','));
        if (!take('}')) return fail(message, "not valid JSON");
        return true;
    }
};

}  // namespace

// Valid JSON lacking the key passes document() with found still false, so that case gets its
// message here.
bool detail::reference_from_json(const std::string& text, Loadings& ref, std::string& message) {
    bool found = false;
    if (!JsonReader(text).document(ref, found, message)) return false;
    if (!found) message = "a JSON without \"loadings\"";
    return found;
}

bool read_sign_reference(const std::string& path, Loadings& ref, std::string& message) {
    std::string text;
    {
        std::ifstream file(kit::platform::filesystem_path(path), std::ios::binary);
        if (!file) {
            message = "cannot be opened";
            return false;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        if (file.bad()) {
            message = "cannot be read";
            return false;
        }
        text = std::move(bytes).str();
    }
    // An empty or blank text gives npos and takes the data file path below.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') return detail::reference_from_json(text, ref, message);

    // An AT data file: its run on a chart of its own that saves nothing, the
    // solver's signs kept.
    const auto run = std::make_unique<Run>();
    kit::OffscreenChart chart;
    console::LineCollector lines;
    RunRequest request;
    // The run is given the path, not the text read above, which served only to tell the two kinds
    // apart.
    request.name = path;
    request.path = path;
    request.image = "reference";
    const RunOutcome outcome = run_file(*run, request, lines, chart);
    if (!outcome.completed) {
        message = outcome.read_fault ? detail::batch_message(*outcome.read_fault) : outcome.message;
        return false;
    }
    // A run can complete and still give results without meaning, such as those of data without
    // variation; the note marks these, and they cannot set a sign.
    if (!outcome.note.empty()) {
        message = "holds no usable loadings: " + outcome.note;
        return false;
    }
    // Reached only after both checks, so on this path a failure leaves ref as the caller had it.
    ref = run->FL;
    return true;
}
