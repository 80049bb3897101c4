// dezadari.cpp - the main program DEZADARI: the dialogue around one run.
//
// The dialogue is one client of the pipeline (run.h): it asks for the stem,
// forms the names, and hands the run its writer (standard output) and its
// chart (window 12, opened when the chart page begins, as the dialogue has
// always opened it: a run that fails before shows no window).
#include "dezadari.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "banner.h"
#include "console.h"
#include "names.h"
#include "plotter.h"
#include "run.h"
#include "runtime.h"

namespace {

// Chart window 12, opened at the first drawing call; every call goes on to it.
class DialogueChart final : public kit::ChartOps {
public:
    std::int32_t set_background(std::int32_t rgb) override { return window().set_background(rgb); }
    void clear() override { window().clear(); }
    std::int32_t set_color(std::int32_t rgb) override { return window().set_color(rgb); }
    std::int16_t init_fonts() override { return window().init_fonts(); }
    // A font's warning goes out where it arises, as the note does.
    std::int16_t select_font(std::string_view options) override {
        const std::int16_t result = window().select_font(options);
        for (const std::string& warning : window().take_font_warnings()) kit::report("warning: " + warning);
        return result;
    }
    kit::Point16 move_to(std::int16_t x, std::int16_t y) override { return window().move_to(x, y); }
    std::int16_t line_to(std::int16_t x, std::int16_t y) override { return window().line_to(x, y); }
    void draw_text(std::string_view text) override { window().draw_text(text); }
    void draw_characters(std::u32string_view text) override { window().draw_characters(text); }
    kit::Point16 set_origin(std::int16_t x, std::int16_t y) override { return window().set_origin(x, y); }
    std::int16_t save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2) override {
        return window().save_image(name, x1, y1, x2, y2);
    }

private:
    // The window stays open after the run, for the user to look at.
    kit::ChartOps& window() {
        if (window_ == nullptr) window_ = &CHART_FEED(12);
        return *window_;
    }
    kit::ChartOps* window_ = nullptr;
};

// The report of a file name that could not be read for want of input: a
// folder (or another unreadable thing) on standard input, a quote left open
// at the end, or an input that ended with nothing typed.
[[noreturn]] void fail_console_read() {
    const console::Reader& in = console::input();
    if (in.io_errno() == EISDIR) kit::fail("standard input is a folder: no file name can be read from it");
    if (in.io_errno() != 0)
        kit::fail("read error on standard input (" + std::string(std::strerror(in.io_errno())) + ")");
    if (in.ended_in_quote())
        kit::fail(std::string("standard input ended inside the quoted file name: its closing ") + in.quote() +
                  " is missing");
    kit::fail("standard input ended before a file name was typed");
}

// A typed name that cannot name a file ends the run before anything is
// opened: a blank one (only blanks inside quotes, or a blank first) and one
// that holds a NUL byte.
void refuse_unusable_name(const Text<12>& FNAME) {
    switch (name_fault(FNAME)) {
        case NameFault::NONE:
            break;
        case NameFault::BLANK:
            kit::fail("the file name typed is blank: type the stem of the data file's name");
        case NameFault::NUL_BYTE:
            kit::fail("the file name typed holds a NUL byte: type the stem of the data file's name");
    }
}

// The dialogue's names (names.h): the typed stem and the names formed from
// it; the run gets FTXT, FNAME and FBMP through its request.
struct Names {
    Text<12> FNAME;
    Text<30> FPATH;
    Text<32> FTXT;
    Text<32> FBMP;
};

}  // namespace

int DEZADARI() {
    Names names;
    const auto run = std::make_unique<Run>();  // the tables of the run

    // 1. Banner and prompt.
    console::write({banner::PLUSES});
    console::write({console::sjis(banner::BANNER_2)});
    console::write({console::sjis(banner::BANNER_3)});
    console::write({""});
    console::write({console::sjis(banner::BANNER_5)});
    console::write({console::sjis(banner::BANNER_6)});
    console::write({banner::PLUSES});
    console::write({console::sjis(banner::PROMPT)});

    // 2. The stem, cut to 12 characters or blank-padded.
    switch (console::read({console::Target(names.FNAME.c, names.FNAME.size())})) {
        case console::ReadStatus::OK:
            break;
        case console::ReadStatus::SYNTAX_ERROR:
            kit::fail("list-directed I/O syntax error, console input (the file name)");
        default:
            fail_console_read();
    }

    keep_whole_characters(names.FNAME);
    refuse_unusable_name(names.FNAME);

    // 3. The derived names, then the run: the echo of FTXT and everything after it.
    form_names(names.FNAME, names.FPATH, names.FTXT, names.FBMP);
    RunRequest request;
    request.name = names.FTXT.view();
    request.drive_name = true;
    request.title = names.FNAME.view();
    request.image = names.FBMP.view();
    // The note on the eigen solution goes out where it is found, between the
    // "calculating eigen_vector" line and the maps' lines.
    request.tell_note = [](std::string_view note) { kit::report(std::string(note)); };
    console::StdoutWriter out;
    DialogueChart chart;
    const RunOutcome outcome = run_file(*run, request, out, chart);
    if (!outcome.completed) kit::fail(outcome.message);

    // 4. Plain stop.
    console::flush();
    return outcome.status();
}
