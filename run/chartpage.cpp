// chartpage.cpp - the chart page: one chart window with the three loading
// maps of the first principal components, saved as a bitmap file.
//
// Layout (pixels of the chart window, from its top-left corner): the title
// at (450, 30); the first map centred at (200, 250) with its label above it,
// the third at (800, 250) with its label above it, the second lower in the
// middle at (500, 450) with its label between the other two at the height of
// their centres. Every map is drawn with contours every 0.1 of loading.
#include "chartpage.h"

#include <algorithm>

#include "names.h"
#include "plotter.h"

namespace {

// The contour step in MAPV units: one line every 0.1 of loading.
constexpr float CINT = 10.0f;

struct MapPlace {
    const char* caption;  // console line before the map
    const char* label;    // drawn on the chart
    std::int16_t lx, ly;  // top-left of the label
    std::int16_t cx, cy;  // map centre
};
constexpr MapPlace PLACES[3] = {
    {"first eigen", "1st eigen", 130, 20, 200, 250},
    {"second eigen", "2nd eigen", 450, 220, 500, 450},
    {"third eigen", "3rd eigen", 780, 20, 800, 250},
};

// Where the title starts, and how far right it may reach: the third map's
// label stands beside it at the same height (the first's lies left of the
// title, the second's far below), and the title ends at least one average
// character of its font (w12) before that label's cell begins.
constexpr std::int16_t TITLE_X = 450;
constexpr std::int16_t TITLE_Y = 30;
constexpr std::int64_t TITLE_ROOM = PLACES[2].lx - 12 - TITLE_X;

}  // namespace

std::u32string detail::fitted_title(kit::ChartOps& chart, std::u32string_view title) {
    if (const auto nul = title.find(U'\0'); nul != std::u32string_view::npos) title = title.substr(0, nul);
    if (chart.text_width(title) <= TITLE_ROOM) return std::u32string(title);
    // The longest start of whole characters that fits with the ellipsis after it.
    std::u32string fitted = U"\u2026";
    for (std::size_t n = 1; n < title.size(); ++n) {
        std::u32string longer(title.substr(0, n));
        longer += U'\u2026';
        if (chart.text_width(longer) > TITLE_ROOM) break;
        fitted = std::move(longer);
    }
    return fitted;
}

std::int16_t chart_page(kit::ChartOps& chart, console::Writer& out, const MapValues& IFL, ChartTitle FNAME,
                        std::string_view FBMP) {
    MapGrid MAPV;  // the grid of each map in turn
    return detail::draw_chart_page(chart, out, IFL, FNAME, FBMP, MAPV);
}

std::int16_t detail::draw_chart_page(kit::ChartOps& w, console::Writer& out, const MapValues& IFL, ChartTitle FNAME,
                                     std::string_view FBMP, MapGrid& MAPV) {
    w.set_background(0xFFFFFF);
    w.clear();
    w.init_fonts();
    w.set_color(0x000000);
    w.select_font("t'Times New Roman'h36w12");
    PABS(w, TITLE_X, TITLE_Y);
    // The typed name's first 7 characters, trailing blanks included (of bytes,
    // a character of the locale's encoding may take more than one); a name
    // given as characters, whole as far as it fits beside the labels.
    if (const auto* bytes = std::get_if<std::string_view>(&FNAME)) {
        CHA(w, *bytes, static_cast<std::int16_t>(bytes_of_characters(*bytes, 7)));
    } else {
        w.draw_characters(detail::fitted_title(w, std::get<std::u32string_view>(FNAME)));
    }

    w.set_color(0x0000FF);  // red: colours are 0x00BBGGRR
    w.select_font("t'Times New Roman'h24w10");
    for (const MapPlace& p : PLACES) {
        PABS(w, p.lx, p.ly);
        CHA(w, p.label, 9);
    }

    for (int K = 1; K <= 3; ++K) {
        // [channel-to-node] kept channel 6*(IX-1)+IY goes to node (IX, IY).
        for (int IX = 1; IX <= 10; ++IX) {
            for (int IY = 1; IY <= 6; ++IY) MAPV(IX, IY) = IFL((IX - 1) * 6 + IY, K);
        }
        const MapPlace& p = PLACES[K - 1];
        console::write(out, {p.caption});
        MAP1(w, out, MAPV, CINT, p.cx, p.cy);
    }

    // Back to the window's corner, so the saved rectangle is measured from it.
    ORIGIN(w, 0, 0);
    // The chart itself reports an image it cannot write; the result only
    // becomes the run's exit status, and the run goes on to its normal end.
    return w.save_image(FBMP, 10, 10, 1000, 630);
}
