// run.cpp - the pipeline of one run: the stages in their one order.
#include "run.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "chartpage.h"
#include "runtime.h"

namespace {

// The note of a run whose maps cannot show principal components
// (solution_outcome): data without variation, or a solution beyond single
// precision, which fails the run.
void note_solution(const Run& run, RunOutcome& outcome) {
    switch (solution_outcome(run.COV, run.EIG, run.VAR)) {
        case SolutionOutcome::MEANINGFUL:
            return;
        case SolutionOutcome::NO_VARIATION:
            outcome.note = "no variation between the beats: every loading is 0";
            return;
        case SolutionOutcome::OVERFLOWED:
            outcome.note = "the eigen solution overflowed single precision (result code " +
                           std::to_string(run.ICODE) + "): the maps are not meaningful";
            outcome.note_fails = true;
            return;
    }
}

}  // namespace

RunOutcome run_file(Run& run, const RunRequest& request, console::Writer& out, kit::ChartOps& chart) {
    RunOutcome outcome;
    // A Run may come from an earlier file: items a slash or a null value
    // leaves unchanged must read as zero, as in a fresh process, and the
    // beats beyond this file's NA must not keep the earlier file's values.
    std::fill(std::begin(run.IAT.a), std::end(run.IAT.a), 0);
    std::fill(std::begin(run.XAT.a), std::end(run.XAT.a), 0.0f);
    run.NA = 0;
    run.ICODE = 0;
    run.SIGNS = {1, 1, 1};
    std::fill(std::begin(run.SC.a), std::end(run.SC.a), 0.0f);
    try {
        // The echo, the data file read whole and closed (or the beats given taken).
        console::write(out, {"reading a file  :", request.name});
        if (request.values != nullptr) {
            take_at_values(out, request.name, request.values, request.beats, run.NA, run.IAT);
        } else if (request.drive_name) {
            read_at_file(run.unit7, out, request.name, run.NA, run.IAT);
        } else {
            read_at_path(run.unit7, out, request.path, request.name, run.NA, run.IAT);
        }

        // The kept channels, their means and the centring.
        select_channels(run.IAT, run.NA, run.XAT);
        centre_channels(run.XAT, run.AVE, run.NA);

        // The covariance matrix; its diagonal is kept before the eigen solution replaces it.
        console::write(out, {"calculating correlation matrix"});
        CR(run.XAT.data(), run.XM.data(), run.COV.data(), run.NA);
        for (int K = 1; K <= KEPT; ++K) run.VAR(K) = run.COV(K, K);
        for (int L = 1; L <= 3; ++L) {
            for (int K = 1; K <= KEPT; ++K) run.IFL(K, L) = 0;
        }

        // The principal components, their loadings and the map values.
        console::write(out, {"calculating eigen_vector"});
        principal_components(run.COV, run.EIG, run.WK, run.VAR, run.FL, run.IFL, run.ICODE);
        note_solution(run, outcome);
        run.SIGNS = component_signs(request.signs, run.FL, request.sign_reference);
        turn_components(run.SIGNS, run.COV, run.FL, run.IFL);
        component_scores(run.COV, run.XAT, run.NA, run.SC);
        if (!outcome.note.empty() && request.tell_note) request.tell_note(outcome.note);

        // The chart page and its image.
        outcome.image_saved = chart_page(chart, out, run.IFL, request.title, request.image) == 0;
        outcome.completed = true;
    } catch (ReadAborted& end) {
        outcome.message = std::move(end.message);
        outcome.read_fault = std::move(end.fault);
    } catch (kit::RunAborted& end) {
        outcome.message = std::move(end.message);
    }
    outcome.warnings = chart.take_font_warnings();
    return outcome;
}
