// bench_svg.cpp - what an SVG costs beside the bitmap, per file: the chart
// page of the bundled sample drawn on a fresh off-screen chart window and
// saved as a BMP (what every run does), against the same with an SvgRecorder
// in front of the window and the SVG written after the bitmap. The analysis
// is done once, before; both sides draw the same page with fonts already
// loaded, and the console lines of the page go to /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "analysis.h"
#include "atfile.h"
#include "chart.h"
#include "chart_window.h"
#include "chartpage.h"
#include "console.h"
#include "offscreen_chart.h"
#include "run.h"
#include "svg.h"
#include "window_registry.h"

namespace {

MapValues sample_values() {
    auto r = std::make_unique<::Run>();
    console::LineCollector lines;
    kit::OffscreenChart chart;
    const std::string path = DZ_SOURCE_DIR "/samples/sample500.txt";
    const RunRequest request{.name = path, .path = path, .title = "", .image = ""};
    (void)run_file(*r, request, lines, chart);
    return r->IFL;
}

const MapValues& values() {
    static const MapValues IFL = sample_values();
    return IFL;
}

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/dz-bench-svg.XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::string(d != nullptr ? d : "/tmp");
    }();
    return dir;
}

void page(kit::ChartOps& chart, const std::string& bmp) {
    console::LineCollector lines;  // the page's console lines, dropped
    (void)chart_page(chart, lines, values(), "sample500   ", bmp);
}

void BM_ChartBmp(benchmark::State& state) {
    const std::string bmp = folder() + "/bmp-only.bmp";
    values();
    for (auto _ : state) {
        kit::detail::ChartWindow window(12, kit::detail::kOffscreenWidth, kit::detail::kOffscreenHeight, kit::detail::save_bitmap_file);
        page(window, bmp);
    }
}

void BM_ChartBmpAndSvg(benchmark::State& state) {
    const std::string bmp = folder() + "/both.bmp", svg = folder() + "/both.svg";
    values();
    for (auto _ : state) {
        kit::detail::ChartWindow window(12, kit::detail::kOffscreenWidth, kit::detail::kOffscreenHeight, kit::detail::save_bitmap_file);
        kit::SvgRecorder recorder(window);
        page(recorder, bmp);
        std::string reason;
        if (!kit::save_svg(svg, recorder.recording(), reason)) state.SkipWithError(reason.c_str());
    }
}

// The recorder in front of the window, no SVG written: what recording costs.
void BM_ChartBmpRecorded(benchmark::State& state) {
    const std::string bmp = folder() + "/recorded.bmp";
    values();
    for (auto _ : state) {
        kit::detail::ChartWindow window(12, kit::detail::kOffscreenWidth, kit::detail::kOffscreenHeight, kit::detail::save_bitmap_file);
        kit::SvgRecorder recorder(window);
        page(recorder, bmp);
        benchmark::DoNotOptimize(recorder.recording().items.data());
    }
}

// The SVG part alone: the recording of one page, turned into its document.
void BM_SvgDocument(benchmark::State& state) {
    values();
    kit::detail::ChartWindow window(12, kit::detail::kOffscreenWidth, kit::detail::kOffscreenHeight, kit::detail::save_bitmap_file);
    kit::SvgRecorder recorder(window);
    {
            page(recorder, folder() + "/doc.bmp");
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string doc = kit::svg_document(recorder.recording(), *recorder.recording().saved);
        bytes = doc.size();
        benchmark::DoNotOptimize(doc.data());
    }
    state.counters["bytes"] = double(bytes);
    std::size_t strokes = 0, points = 0, texts = 0;  // the size of the recording
    for (const auto& it : recorder.recording().items) {
        if (const auto* st = std::get_if<kit::Recording::Stroke>(&it)) {
            ++strokes;
            points += st->points.size();
        } else {
            ++texts;
        }
    }
    state.counters["strokes"] = double(strokes);
    state.counters["points"] = double(points);
    state.counters["texts"] = double(texts);
}

// The face metrics of the program's typeface, looked up once per document.
void BM_FaceMetrics(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kit::face_metrics("Times New Roman"));
}

BENCHMARK(BM_ChartBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartBmpAndSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartBmpRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceMetrics)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();