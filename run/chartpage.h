// chartpage.h - the chart page: title, labels, the three loading maps, the bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis.h"
#include "chart.h"
#include "console.h"
#include "map1.h"
#include "names.h"

// chart_page: the last stage of a run.
//   chart  in/out  the chart drawn on (the dialogue's: chart window 12)
//   out    in/out  the run's console lines
//   IFL    in  the map values, loadings x 100; column K belongs to component K
//   FNAME  in  the title: as bytes (the dialogue's typed name) the chart shows
//              their first 7 characters; as characters (the command line's
//              stem) all of them, cut as fitted_title cuts them
//   FBMP   in  the image's name, handed to save_image as it stands
// Draws the title, the labels "1st eigen" .. "3rd eigen" and the three maps
// (each announced on the console), and saves the rectangle (10, 10)-(1000,
// 630) as FBMP. Returns save_image's result: the chart reports an image it
// cannot save, and the run still reaches its normal end.
std::int16_t chart_page(kit::ChartOps& chart, console::Writer& out, const MapValues& IFL, ChartTitle FNAME,
                        std::string_view FBMP);

namespace detail {
// The characters of title (up to any U+0000) that the chart page draws in the
// chart's current font (the title's): all of them when they end left of the
// labels beside the title, else the longest start of whole characters that
// does with "…" (U+2026) after it; "…" alone when no character does.
std::u32string fitted_title(kit::ChartOps& chart, std::u32string_view title);

// chart_page with the maps' grid given, so tests see what it was left holding.
std::int16_t draw_chart_page(kit::ChartOps& chart, console::Writer& out, const MapValues& IFL, ChartTitle FNAME,
                             std::string_view FBMP, MapGrid& MAPV);
}  // namespace detail
