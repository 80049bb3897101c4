// bench_library.cpp - libdezadari's calls on the bundled sample (500 beats):
// read() and analyse() of one file, its chart in each format, and read_many()
// over a study of files beside the command line's batch of the same files at
// the same number of jobs (the program writing its PNG charts, which the
// library leaves to chart()).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <dezadari/dezadari.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kSample = DZ_SOURCE_DIR "/samples/sample500.txt";

// The sample's beats, read back from its text (NA, then per beat a header line and 64 values).
std::vector<std::int32_t> sample_values() {
    std::ifstream in(kSample);
    std::string line;
    std::getline(in, line);
    std::vector<std::int32_t> v;
    for (int I = 0; I < 500; ++I) {
        std::getline(in, line);
        for (int J = 0; J < 64; ++J) {
            std::int32_t x = 0;
            in >> x;
            v.push_back(x);
        }
        std::getline(in, line);
    }
    return v;
}

void BM_Read(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(dezadari::read(kSample));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_Analyse(benchmark::State& state) {
    const std::vector<std::int32_t> values = sample_values();
    for (auto _ : state) benchmark::DoNotOptimize(dezadari::analyse(values, 500));
}
BENCHMARK(BM_Analyse)->Unit(benchmark::kMillisecond);

void BM_Chart(benchmark::State& state) {
    const dezadari::Result r = dezadari::read(kSample);
    const auto format = static_cast<dezadari::ImageFormat>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(r.chart(format));
}
BENCHMARK(BM_Chart)->Arg(0)->Arg(1)->Arg(2)->ArgName("bmp0_png1_svg2")->Unit(benchmark::kMillisecond);

// A study of FILES copies of the sample in a folder of its own, made once.
struct Study {
    static constexpr int kFiles = 500;
    fs::path folder = fs::temp_directory_path() / ("dezadari-bench-library." + std::to_string(::getpid()));
    std::vector<std::string> paths;
    Study() {
        fs::create_directories(folder / "out");
        for (int i = 0; i < kFiles; ++i) {
            paths.push_back((folder / ("p" + std::to_string(1000 + i) + ".txt")).string());
            fs::copy_file(kSample, paths.back(), fs::copy_options::overwrite_existing);
        }
    }
    ~Study() { fs::remove_all(folder); }
};

Study& study() {
    static Study s;  // made at the first use, removed at exit
    return s;
}

unsigned jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

void BM_ReadMany(benchmark::State& state) {
    const Study& s = study();
    for (auto _ : state) benchmark::DoNotOptimize(dezadari::read_many(s.paths, {}, jobs()));
    state.SetItemsProcessed(state.iterations() * Study::kFiles);
}
BENCHMARK(BM_ReadMany)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommandLineBatch(benchmark::State& state) {
    const Study& s = study();
    const std::string command = std::string(DZ_PROGRAM) + " -j " + std::to_string(jobs()) +
                                " --no-progress --format png -o " + (s.folder / "out").string() + " " +
                                (s.folder / "p*.txt").string() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("the program failed");
    }
    state.SetItemsProcessed(state.iterations() * Study::kFiles);
}
BENCHMARK(BM_CommandLineBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
