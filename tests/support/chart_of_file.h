// chart_of_file.h - the real chart page of a data file, drawn on a chart the
// test chooses. The one place the SVG tests meet the driver's interface: the
// analysis as the main program runs it, then the chart page after CHART_FEED.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "chart.h"
#include "chartpage.h"
#include "console.h"
#include "offscreen_chart.h"
#include "run.h"

namespace dztest {

// The map values of the data file at path (a path of this system), as the
// main program computes them; its console lines are swallowed.
inline MapValues map_values_of(const std::string& path) {
    auto r = std::make_unique<::Run>();
    console::LineCollector lines;
    kit::OffscreenChart chart;
    const RunRequest request{.name = path, .path = path, .title = "", .image = ""};
    const RunOutcome outcome = run_file(*r, request, lines, chart);
    EXPECT_TRUE(outcome.completed) << outcome.message;
    return r->IFL;
}

// The chart page of IFL drawn on chart (title FNAME, 12 characters), its
// rectangle saved as the bitmap file bmp_path; console lines swallowed.
inline void draw_chart_page_on(kit::ChartOps& chart, const MapValues& IFL, std::string_view FNAME,
                               const std::string& bmp_path) {
    console::LineCollector lines;
    (void)chart_page(chart, lines, IFL, FNAME, bmp_path);
}

}  // namespace dztest
