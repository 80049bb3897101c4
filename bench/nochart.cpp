// nochart.cpp - the run without its chart: the data file read and the
// numeric stages taken as a run takes them (run_file, the same tables and
// code), the chart page's drawing calls answered by nothing, and its image
// replaced by what the floor writes (a file of the bitmap's size). Whatever
// this costs beyond the floor (floor.c) no drawing, font or encoder change
// can take off a run. Usage: nochart DATAFILE OUTFILE
#include <cstdio>
#include <memory>

#include "console.h"
#include "run.h"

namespace {

constexpr std::size_t kRow = (991 * 3 + 3) / 4 * 4;
char image[54 + kRow * 621];  // as the floor's: zero pages, only read

class NoChart final : public kit::ChartOps {
public:
    explicit NoChart(const char* path) : path_(path) {}
    std::int32_t set_background(std::int32_t) override { return 0; }
    void clear() override {}
    std::int32_t set_color(std::int32_t) override { return 0; }
    std::int16_t init_fonts() override { return 1; }
    std::int16_t select_font(std::string_view) override { return 0; }
    kit::Point16 move_to(std::int16_t, std::int16_t) override { return {}; }
    std::int16_t line_to(std::int16_t, std::int16_t) override { return 1; }
    void draw_text(std::string_view) override {}
    void draw_characters(std::u32string_view) override {}
    kit::Point16 set_origin(std::int16_t, std::int16_t) override { return {}; }
    std::int16_t save_image(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        std::FILE* f = std::fopen(path_, "wb");
        if (f == nullptr) return -1;
        image[0] = 'B', image[1] = 'M';
        const bool put = std::fwrite(image, 1, sizeof image, f) == sizeof image;
        return std::fclose(f) == 0 && put ? 0 : -1;
    }

private:
    const char* path_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return std::fprintf(stderr, "usage: nochart DATAFILE OUTFILE\n"), 2;
    const auto run = std::make_unique<Run>();
    RunRequest request;
    request.name = argv[1];
    request.path = argv[1];
    request.title = std::string_view("nochart");
    request.image = "nochart";
    console::LineCollector lines;
    NoChart chart(argv[2]);
    const RunOutcome outcome = run_file(*run, request, lines, chart);
    if (!outcome.completed || !outcome.image_saved) return std::fprintf(stderr, "nochart: %s\n", outcome.message.c_str()), 1;
    return 0;
}
