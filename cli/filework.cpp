// filework.cpp - one input of the command line: the run and its outputs.
#include "filework.h"

#include <memory>
#include <optional>
#include <string>

#include "bmp.h"
#include "offscreen_chart.h"
#include "png.h"
#include "run.h"
#include "svg.h"

namespace {

// The FileResult of a run whose tables are whole.
void fill_result(const Run& run, FileResult& r) {
    r.beats = run.NA;
    r.solver_code = run.ICODE;
    for (int K = 1; K <= KEPT; ++K) {
        const std::size_t k = std::size_t(K - 1);
        r.kept_channels[k] = detail::kept_to_channel(K);
        r.channel_means[k] = run.AVE(K);
        r.channel_variances[k] = run.VAR(K);
        r.eigenvalues[k] = run.EIG(K);
        for (int L = 1; L <= 3; ++L) {
            r.loadings[std::size_t(L - 1)][k] = run.FL(K, L);
            r.map_values[std::size_t(L - 1)][k] = run.IFL(K, L);
        }
    }
}

bool asks_for(const InputFile& in, OutputKind kind) {
    for (const PlannedOutput& p : in.outputs) {
        if (p.kind == kind) return true;
    }
    return false;
}

}  // namespace

std::string detail::batch_message(const ReadFault& fault) {
    if (fault.has_text) return fault.what + ", line " + std::to_string(fault.line) + ": '" + fault.text + "'";
    std::string place;
    if (fault.beat == 0) place = "the number of beats";
    if (fault.beat > 0) place = "beat " + std::to_string(fault.beat) + " of " + std::to_string(fault.beats);
    if (fault.line > 0) place += (place.empty() ? "line " : ", line ") + std::to_string(fault.line);
    return place.empty() ? fault.what : fault.what + " (" + place + ")";
}

FileOutcome process_file(const InputFile& in, const BatchOptions&) {
    // One Run per worker thread, used for one file after another (run_file
    // starts it afresh); some 330 KB, so on the heap rather than the stack.
    thread_local const std::unique_ptr<Run> run = std::make_unique<Run>();

    FileOutcome o;
    FileResult& r = o.result;
    std::string write_error;
    bool written = false;
    std::optional<kit::SvgRecorder> recorder;

    // The chart page's save: every planned output of the saved rectangle.
    const auto save = [&](std::string_view, const kit::detail::Canvas& canvas,
                          const kit::detail::Rect& rect) -> std::int16_t {
        fill_result(*run, r);
        const auto produce = [&](OutputKind kind, kit::detail::ByteSink& sink) {
            switch (kind) {
                case OutputKind::BMP:
                    return kit::detail::encode_bmp(sink, canvas, rect);
                case OutputKind::PNG:
                    return kit::detail::encode_png(sink, canvas, rect, write_error);
                case OutputKind::SVG:
                    return recorder && kit::write_svg(sink, recorder->recording(), rect, write_error);
                case OutputKind::JSON: {
                    r.file = in.path;
                    const std::string json = result_json(r);
                    return sink.write(json.data(), json.size());
                }
            }
            return false;
        };
        std::string reason;
        r.outputs.clear();
        written = write_outputs(in.outputs, produce, r.outputs, reason);
        if (!written) write_error = reason;
        return written ? 0 : -1;
    };
    // One chart per worker thread too, set back to a new chart's state for
    // each file: a fresh surface for every file costs the batch the mapping,
    // the first touch of every page and the unmapping, which stops every
    // other thread of the process to flush its address translations.
    thread_local kit::OffscreenChart offscreen;
    offscreen.reset(save);
    struct Detach {  // the save refers to this call's locals: not kept past it
        kit::OffscreenChart& chart;
        ~Detach() { chart.reset_save(); }
    } detach{offscreen};
    kit::ChartOps* chart = &offscreen;
    if (asks_for(in, OutputKind::SVG)) chart = &recorder.emplace(offscreen);

    // The image's name, as the chart page hands it to its save.
    const std::string image = in.outputs.empty() ? in.stem + "eig" : in.outputs.front().path;
    RunRequest request;
    request.name = in.path;
    request.path = in.path;
    request.title = in.title;
    request.image = image;
    console::LineCollector lines;
    const RunOutcome outcome = run_file(*run, request, lines, *chart);
    o.transcript = std::move(lines.text);
    o.warnings = outcome.warnings;

    if (!outcome.completed) {
        r.error = outcome.read_fault ? detail::batch_message(*outcome.read_fault) : outcome.message;
        return o;
    }
    if (!outcome.image_saved || !written) {
        r.error = write_error.empty() ? "the chart could not be saved" : write_error;
        return o;
    }
    r.ok = true;
    if (!outcome.note.empty()) {
        if (outcome.note_fails) {
            // The results are not meaningful, but the outputs stay, as the
            // dialogue's bitmap does: the file fails with the note.
            r.ok = false;
            r.error = outcome.note;
            o.keep_outputs = true;
        } else {
            o.note = outcome.note;
        }
    }
    return o;
}
