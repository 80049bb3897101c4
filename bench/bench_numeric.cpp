// bench_numeric.cpp - the numeric core beside its yardsticks, in one binary:
// HOQRVS in eigenvector mode against LAPACK's ssyev (Debian's reference
// build) on the same matrices at N = 60, 200 and 500, and CR at 60 channels x
// 500 beats against the same sums in the literal loop order. After the runs
// it prints the ratios of the medians of 5 repetitions (ours / theirs;
// below 1 is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "cr_literal.h"
#include "hoqrvs.h"
#include "matrices.h"

// Times each routine and its yardstick on identical input, since every input comes from a
// generator with a fixed seed. The benchmark library runs the registered functions and passes
// their results to RatioReporter, which stores times under a name/argument key. After the last
// run, main looks those keys up and divides, so the registered names and sizes must match the
// strings it builds. The two trailing sizes of ssyev_ are the lengths of jobz and uplo, which
// Fortran compilers commonly expect by value after the other arguments.
extern "C" void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w,
                       float* work, const int* lwork, int* info, std::size_t, std::size_t);

namespace {

std::vector<float> matrix(int n) {
    // The order is also the seed, so both solvers get the same matrix at a given n.
    testmat::Rng g{static_cast<std::uint64_t>(n)};
    return testmat::make(testmat::Family::Random, n, n, g);
}

void BM_HOQRVS(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<float> a0 = matrix(n);
    std::vector<float> a(a0), eig(static_cast<std::size_t>(n)), wk(static_cast<std::size_t>(n));
    const std::int32_t N = n;
    const float eps = 1.0E-7f;
    for (auto _ : state) {
        // The solver works in place, so each iteration restores the input. The copy is inside the
        // timed loop here and in BM_ssyev, adding the same cost to both.
        std::memcpy(a.data(), a0.data(), a.size() * sizeof(float));
        std::int32_t icode = 1;
        HOQRVS(a.data(), N, N, eig.data(), wk.data(), eps, icode);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}

void BM_ssyev(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<float> a0 = matrix(n);
    std::vector<float> a(a0), w(static_cast<std::size_t>(n));
    int info = 0, lwork = -1;
    float q = 0;
    // With lwork = -1 LAPACK solves nothing and only returns the best workspace size in q, so the
    // allocation stays outside the timed loop.
    ssyev_("V", "U", &n, a.data(), &n, w.data(), &q, &lwork, &info, 1, 1);
    lwork = int(q);
    std::vector<float> work(static_cast<std::size_t>(lwork));
    for (auto _ : state) {
        std::memcpy(a.data(), a0.data(), a.size() * sizeof(float));
        ssyev_("V", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}

// 60 channels x 500 beats of centred AT-like values.
std::vector<float> beats() {
    testmat::Rng g(500);
    // Column-major: the KEPT channels of one beat are adjacent.
    std::vector<float> x(std::size_t(KEPT) * MAXBEATS);
    for (float& v : x) v = float(int(200 * g.uniform()));
    return x;
}

void BM_CR(benchmark::State& state) {
    const std::vector<float> x = beats();
    std::vector<float> m(KEPT), r(std::size_t(KEPT) * KEPT);
    const std::int32_t n = MAXBEATS;
    for (auto _ : state) {
        CR(x.data(), m.data(), r.data(), n);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
}

void BM_CR_literal(benchmark::State& state) {
    const std::vector<float> x = beats();
    std::vector<float> m(KEPT), r(std::size_t(KEPT) * KEPT);
    const std::int32_t n = MAXBEATS;
    for (auto _ : state) {
        literal::CR(x.data(), m.data(), r.data(), n);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_HOQRVS)->Arg(60)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Both solvers need the same sizes and unit, as their times are divided by each other.
BENCHMARK(BM_ssyev)->Arg(60)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CR)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CR_literal)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The console report, remembering each run's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Under ReportAggregatesOnly the median is what remains stored. Times are in the
        // benchmark's own unit, which cancels in a ratio: 6 ms over 8 ms gives 0.75.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                seconds[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto ratio = [&](const std::string& a, const std::string& b) {
        // A pair left out by a command-line filter is skipped; indexing it would insert a zero
        // time.
        if (rep.seconds.count(a) && rep.seconds.count(b))
            std::printf("  %-22s / %-22s = %.2f\n", a.c_str(), b.c_str(), rep.seconds[a] / rep.seconds[b]);
    };
    std::printf("\nratios (below 1: the first is faster)\n");
    for (const char* n : {"60", "200", "500"}) ratio(std::string("BM_HOQRVS/") + n, std::string("BM_ssyev/") + n);
    // Without an Arg the argument part is empty, so the key ends in the slash.
    ratio("BM_CR/", "BM_CR_literal/");
    benchmark::Shutdown();
}
