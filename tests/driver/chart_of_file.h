// chart_of_file.h - the real chart page of a data file, drawn on a chart the
// test chooses. The one place the SVG tests meet the driver's interface: the
// analysis as the main program runs it, then the chart page after CHART_FEED.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "analysis.h"
#include "atfile.h"
#include "chart.h"
#include "chartpage.h"

namespace dztest {

// The map values of the data file at path (a path of this system), as the
// main program computes them; its console lines are swallowed.
inline MapValues map_values_of(const std::string& path) {
    struct Run {
        std::int32_t NA = 0;
        RawTable IAT;
        ChannelTable XAT;
        Vec60 AVE, XM, VAR, EIG, WK;
        Matrix60 COV;
        Loadings FL;
        MapValues IFL;
    };
    auto r = std::make_unique<Run>();
    testing::internal::CaptureStdout();
    read_at_file(path, r->NA, r->IAT);
    select_channels(r->IAT, r->NA, r->XAT);
    centre_channels(r->XAT, r->AVE, r->NA);
    CR(r->XAT.data(), r->XM.data(), r->COV.data(), r->NA);
    for (int K = 1; K <= KEPT; ++K) r->VAR(K) = r->COV(K, K);
    principal_components(r->COV, r->EIG, r->WK, r->VAR, r->FL, r->IFL);
    (void)testing::internal::GetCapturedStdout();
    return r->IFL;
}

// The chart page of IFL drawn on chart (title FNAME, 12 characters), its
// rectangle saved as the bitmap file bmp_path; console lines swallowed.
inline void draw_chart_page_on(kit::ChartOps& chart, const MapValues& IFL, std::string_view FNAME,
                               const std::string& bmp_path) {
    kit::set_chart(&chart);
    testing::internal::CaptureStdout();
    detail::draw_chart_page(IFL, FNAME, bmp_path);
    (void)testing::internal::GetCapturedStdout();
    kit::set_chart(nullptr);
}

}  // namespace dztest
