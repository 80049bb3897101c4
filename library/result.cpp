// result.cpp - a Result's JSON and its chart, made as the command line makes
// its files: the JSON by result_json (results.h), the chart page drawn
// afresh on an off-screen chart of the call's own and encoded by the
// command line's encoders.
#include <dezadari/dezadari.h>

#include <memory>
#include <optional>
#include <string>

#include "chartpage.h"
#include "library_text.h"
#include "offscreen_chart.h"
#include "png.h"
#include "results.h"
#include "runtime.h"
#include "svg.h"

namespace dezadari {

namespace {

FileResult file_result(const Result& r) {
    FileResult f;
    f.file = r.file;
    f.ok = true;
    f.beats = r.beats;
    f.kept_channels = r.kept_channels;
    f.channel_means = r.channel_means;
    f.channel_variances = r.channel_variances;
    f.eigenvalues = r.eigenvalues;
    f.solver_code = r.solver_code;
    f.loadings = r.loadings;
    f.map_values = r.map_values;
    f.signs = r.signs;
    f.scores = r.scores;
    return f;
}

// Appends to a vector of bytes.
class ByteVectorSink final : public kit::detail::ByteSink {
public:
    explicit ByteVectorSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool write(const void* data, std::size_t n) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
        return true;
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

[[noreturn]] void chart_fails(std::string message) {
    Failure f;
    f.kind = FailureKind::other;
    f.message = std::move(message);
    throw Error(std::move(f));
}

}  // namespace

std::string Result::to_json() const { return result_json(file_result(*this)); }

std::vector<std::uint8_t> Result::chart(ImageFormat format) const {
    if (format != ImageFormat::bmp && format != ImageFormat::png && format != ImageFormat::svg) {
        chart_fails("the image format " + std::to_string(static_cast<int>(format)) + " is none of bmp, png and svg");
    }
    MapValues IFL;
    for (int L = 1; L <= components; ++L) {
        for (int K = 1; K <= kept; ++K) IFL(K, L) = map_values[std::size_t(L - 1)][std::size_t(K - 1)];
    }
    const std::u32string characters = library::characters_of_utf8(detail::valid_utf8(title));

    // The chart page on a surface of its own, through a recorder for SVG, as
    // the command line draws it.
    const auto offscreen = std::make_unique<kit::OffscreenChart>();
    std::optional<kit::SvgRecorder> recorder;
    kit::ChartOps* chart = offscreen.get();
    if (format == ImageFormat::svg) chart = &recorder.emplace(*offscreen);
    console::LineCollector lines;  // the page's console lines, not wanted here
    try {
        if (chart_page(*chart, lines, IFL, std::u32string_view(characters), "chart") != 0) {
            chart_fails("the chart could not be saved");
        }
    } catch (const kit::RunAborted& end) {
        chart_fails(end.message);
    }
    const std::optional<kit::OffscreenChart::Saved>& saved = offscreen->saved();
    if (!saved) chart_fails("the chart could not be saved");

    std::vector<std::uint8_t> bytes;
    ByteVectorSink sink(bytes);
    std::string reason;
    bool written = false;
    switch (format) {
        case ImageFormat::bmp:
            written = kit::detail::encode_bmp(sink, offscreen->canvas(), saved->rect);
            break;
        case ImageFormat::png:
            written = kit::detail::encode_png(sink, offscreen->canvas(), saved->rect, reason);
            break;
        case ImageFormat::svg:
            written = kit::write_svg(sink, recorder->recording(), saved->rect, reason);
            break;
    }
    if (!written) chart_fails(reason.empty() ? "the chart could not be encoded" : reason);
    return bytes;
}

}  // namespace dezadari
