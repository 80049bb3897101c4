// filework.cpp - one input of the command line: the run and its outputs.
#include "filework.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bmp.h"
#include "png.h"
#include "svg.h"

namespace {

bool asks_for(const InputFile& in, OutputKind kind) {
    for (const PlannedOutput& p : in.outputs) {
        if (p.kind == kind) return true;
    }
    return false;
}

}  // namespace

void fill_result(const Run& run, FileResult& r) {
    r.beats = run.NA;
    r.solver_code = run.ICODE;
    r.signs = run.SIGNS;
    for (int L = 1; L <= 3; ++L) {
        std::vector<float>& scores = r.scores[std::size_t(L - 1)];
        scores.resize(std::size_t(run.NA));
        for (int I = 1; I <= run.NA; ++I) scores[std::size_t(I - 1)] = run.SC(I, L);
    }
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

ResultNote result_note(const RunOutcome& outcome, std::int32_t beats) {
    if (!outcome.note.empty()) return {outcome.note, outcome.note_fails};
    // N beats, centred, span at most N - 1 dimensions, so the components
    // from N on are rounding noise. One beat never varies and has the note
    // of data without variation.
    if (beats == 2) return {"with 2 beats only 1 component varies: the maps of components 2 and 3 are not meaningful", false};
    if (beats == 3) return {"with 3 beats only 2 components vary: the map of component 3 is not meaningful", false};
    return {};
}

std::string run_failure(const RunOutcome& outcome) {
    return outcome.read_fault ? detail::batch_message(*outcome.read_fault) : outcome.message;
}

std::string detail::batch_message(const ReadFault& fault) {
    if (fault.has_text) return fault.what + ", line " + std::to_string(fault.line) + ": '" + fault.text + "'";
    std::string place;
    if (fault.beat == 0) place = "the number of beats";
    if (fault.beat > 0) place = "beat " + std::to_string(fault.beat) + " of " + std::to_string(fault.beats);
    if (fault.line > 0) place += (place.empty() ? "line " : ", line ") + std::to_string(fault.line);
    return place.empty() ? fault.what : fault.what + " (" + place + ")";
}

Run& FileWork::run() {
    if (!run_) run_ = std::make_unique<Run>();
    return *run_;
}

kit::OffscreenChart& FileWork::chart() {
    if (!chart_) chart_ = std::make_unique<kit::OffscreenChart>();
    return *chart_;
}

FileOutcome process_file(const InputFile& in, FileWork& work) {
    FileOutcome o;
    FileResult& r = o.result;
    Run& run = work.run();
    // The chart keeps the rectangle the chart page saves; the outputs are
    // written from it once the run is over.
    kit::OffscreenChart& offscreen = work.chart();
    offscreen.reset({});
    std::optional<kit::SvgRecorder> recorder;
    kit::ChartOps* chart = &offscreen;
    if (asks_for(in, OutputKind::SVG)) chart = &recorder.emplace(offscreen);

    // The image's name, as the chart page hands it to its save.
    const std::string image = in.outputs.empty() ? in.stem + "eig" : in.outputs.front().path;
    RunRequest request;
    request.name = in.path;
    request.path = in.path;
    request.title = in.title;
    request.image = image;
    request.signs = in.signs;
    request.sign_reference = in.sign_reference.get();
    console::LineCollector lines;
    const RunOutcome outcome = run_file(run, request, lines, *chart);
    o.transcript = std::move(lines.text);
    o.warnings = outcome.warnings;

    if (!outcome.completed) {
        r.error = run_failure(outcome);
        return o;
    }
    const std::optional<kit::OffscreenChart::Saved>& saved = offscreen.saved();
    if (!outcome.image_saved || !saved) {
        r.error = "the chart could not be saved";
        return o;
    }

    // Every planned output of the saved rectangle and of the run's tables.
    fill_result(run, r);
    r.file = in.path;
    const kit::detail::Canvas& canvas = offscreen.canvas();
    const kit::detail::Rect& rect = saved->rect;
    std::string encoder_error;  // the encoders' own words; the output's failure says why
    const auto produce = [&](OutputKind kind, kit::detail::ByteSink& sink) {
        switch (kind) {
            case OutputKind::BMP:
                return kit::detail::encode_bmp(sink, canvas, rect);
            case OutputKind::PNG:
                return kit::detail::encode_png(sink, canvas, rect, encoder_error, work.png());
            case OutputKind::SVG:
                return recorder && kit::write_svg(sink, recorder->recording(), rect, encoder_error);
            case OutputKind::JSON: {
                const std::string json = result_json(r);
                return sink.write(json.data(), json.size());
            }
        }
        return false;
    };
    if (std::string reason; !write_outputs(in.outputs, produce, r.outputs, reason)) {
        r.error = std::move(reason);
        return o;
    }
    r.ok = true;
    ResultNote note = result_note(outcome, r.beats);
    if (note.fails) {
        // The results are not meaningful, but the outputs stay, as the
        // dialogue's bitmap does: the file fails with the note.
        r.ok = false;
        r.error = std::move(note.text);
        o.keep_outputs = true;
    } else {
        r.note = std::move(note.text);
    }
    return o;
}
