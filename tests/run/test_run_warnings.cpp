// The chart's font warnings come back with the run's outcome, for its client
// to tell: the pipeline writes none of them itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recording_chart.h"
#include "run.h"

namespace {

// A chart whose typeface is missing: every select of it has a warning, which
// the chart hands on once, as the chart window does.
class MissingTypefaceChart final : public dztest::RecordingChart {
public:
    std::int16_t select_font(std::string_view options) override {
        RecordingChart::select_font(options);
        if (pending_.empty() && !told_) pending_.push_back("typeface \"Times New Roman\" not found; text in it is not drawn");
        return -1;
    }
    std::vector<std::string> take_font_warnings() override {
        told_ = told_ || !pending_.empty();
        return std::move(pending_);
    }

private:
    std::vector<std::string> pending_;
    bool told_ = false;
};

RunOutcome run_on(const std::string& path, kit::ChartOps& chart) {
    const auto run = std::make_unique<Run>();
    console::LineCollector out;
    RunRequest request;
    request.name = path;
    request.path = path;
    request.title = std::string_view("abc");
    request.image = "chart.bmp";
    return run_file(*run, request, out, chart);
}

}  // namespace

TEST(PipelineWarnings, TheChartsFontWarningsComeWithTheOutcomeOnce) {
    const std::string abc = std::string(DZ_SOURCE_DIR) + "/tests/e2e/fixtures/abc.txt";
    testing::internal::CaptureStderr();
    MissingTypefaceChart chart;
    const RunOutcome o = run_on(abc, chart);
    EXPECT_TRUE(o.completed) << o.message;
    EXPECT_EQ(o.warnings, std::vector<std::string>{"typeface \"Times New Roman\" not found; text in it is not drawn"});
    EXPECT_TRUE(chart.take_font_warnings().empty()) << "taken by the run";
    // A run that ends before its chart has none; a chart of its own, the same again.
    dztest::RecordingChart plain;
    EXPECT_TRUE(run_on(abc + ".missing", plain).warnings.empty());
    MissingTypefaceChart again;
    EXPECT_EQ(run_on(abc, again).warnings, o.warnings);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
