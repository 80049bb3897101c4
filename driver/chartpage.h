// chartpage.h - the chart page: title, labels, the three loading maps, the bitmap.
#pragma once

#include <string_view>

#include "analysis.h"

// chart_page: the last stage of a run.
//   IFL    in  the map values, loadings x 100; column K belongs to component K
//   FNAME  in  the typed name (12 characters); the title shows its first 7
//   FBMP   in  the bitmap's name (32 characters, trailing blanks dropped)
// Opens chart window 12, draws the title, the labels "1st eigen" .. "3rd
// eigen" and the three maps (each announced on the console), and saves the
// rectangle (10, 10)-(1000, 630) as FBMP. The chart window reports a bitmap
// that cannot be written; the run still reaches its normal end.
void chart_page(const MapValues& IFL, std::string_view FNAME, std::string_view FBMP);

namespace detail {
// Everything of chart_page after CHART_FEED, on the chart that kit::chart()
// gives: the page itself and its save (tests record it on a chart of their own).
void draw_chart_page(const MapValues& IFL, std::string_view FNAME, std::string_view FBMP);
}  // namespace detail
