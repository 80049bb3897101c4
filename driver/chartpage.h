// chartpage.h - the chart page: title, labels, the three loading maps, the bitmap.
#pragma once

#include <string_view>

#include "analysis.h"

// Draws the chart of the map values IFL (column K: component K) on a new
// chart window and saves its rectangle (10, 10)-(1000, 630) as FBMP.
// FNAME is the typed name (12 characters), FBMP the bitmap's name (32).
void chart_page(const MapValues& IFL, std::string_view FNAME, std::string_view FBMP);
