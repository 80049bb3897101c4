// matrices.h - reproducible test matrices for the eigen solver, by family.
//
// The tests' generator (splitmix64, random.h) makes the matrices the same on
// every standard library; each family fills the upper triangle of an n x n
// block with leading dimension ld and mirrors it into the lower one.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "../support/random.h"  // also built where tests/support is no include folder

namespace testmat {

// The tests' splitmix64, started at a state made from the seed.
struct Rng : dztest::SplitMix64 {
    explicit Rng(std::uint64_t seed) : SplitMix64{seed * 0x9E3779B97F4A7C15ull + 1} {}
};

enum class Family {
    Random,         // independent entries in [-1, 1)
    Repeated,       // Q diag(l) Q^T with each eigenvalue taken several times
    Diagonal,       // random diagonal, some values repeated
    Tridiagonal,    // random tridiagonal
    Graded,         // entries from about 1e-20 to 1e20
    RankOne,        // v v^T
    RankDeficient,  // B B^T with B of n/3 columns
    FewBeats,       // covariance of 1 to 3 centred beats, as the driver forms it
    Ones,           // every entry 1: eigenvalues n, 0, ..., 0
};

inline const char* name(Family f) {
    switch (f) {
        case Family::Random: return "random";
        case Family::Repeated: return "repeated";
        case Family::Diagonal: return "diagonal";
        case Family::Tridiagonal: return "tridiagonal";
        case Family::Graded: return "graded";
        case Family::RankOne: return "rank-one";
        case Family::RankDeficient: return "rank-deficient";
        case Family::FewBeats: return "few-beats";
        case Family::Ones: return "ones";
    }
    return "?";
}

inline constexpr Family kAll[] = {Family::Random,   Family::Repeated,      Family::Diagonal,
                                  Family::Tridiagonal, Family::Graded,     Family::RankOne,
                                  Family::RankDeficient, Family::FewBeats, Family::Ones};

// The n x n symmetric matrix of family f in a column-major array of ld x n.
inline std::vector<float> make(Family f, int n, int ld, Rng& g) {
    std::vector<double> m(std::size_t(n) * n, 0.0);  // m[i + j n], built in double
    auto M = [&](int i, int j) -> double& { return m[std::size_t(i) + std::size_t(j) * n]; };
    switch (f) {
        case Family::Random:
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= j; ++i) M(i, j) = g.uniform();
            break;
        case Family::Repeated: {
            // Q = I - 2 v v^T / v^T v; A = Q D Q with a few distinct values.
            std::vector<double> v(n), lam(n);
            double vv = 0;
            for (int i = 0; i < n; ++i) {
                v[i] = g.uniform();
                vv += v[i] * v[i];
            }
            const int distinct = 1 + g.below(3);
            for (int i = 0; i < n; ++i) lam[i] = 1.0 + (i % distinct);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= j; ++i) {
                    double s = 0;
                    for (int k = 0; k < n; ++k) {
                        const double qik = (i == k) - 2 * v[i] * v[k] / vv;
                        const double qjk = (j == k) - 2 * v[j] * v[k] / vv;
                        s += qik * lam[k] * qjk;
                    }
                    M(i, j) = s;
                }
            break;
        }
        case Family::Diagonal:
            for (int i = 0; i < n; ++i) M(i, i) = (g.below(3) == 0 && i > 0) ? M(i - 1, i - 1) : g.uniform();
            break;
        case Family::Tridiagonal:
            for (int i = 0; i < n; ++i) {
                M(i, i) = g.uniform();
                if (i + 1 < n) M(i, i + 1) = g.uniform();
            }
            break;
        case Family::Graded: {
            std::vector<double> s(n);
            for (int i = 0; i < n; ++i) s[i] = std::pow(10.0, -20.0 + 40.0 * i / (n > 1 ? n - 1 : 1));
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= j; ++i) M(i, j) = g.uniform() * std::sqrt(s[i] * s[j]);
            break;
        }
        case Family::RankOne: {
            std::vector<double> v(n);
            for (auto& x : v) x = g.uniform();
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= j; ++i) M(i, j) = v[i] * v[j];
            break;
        }
        case Family::RankDeficient: {
            const int r = n / 3 > 0 ? n / 3 : 1;
            std::vector<double> b(std::size_t(n) * r);
            for (auto& x : b) x = g.uniform();
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= j; ++i) {
                    double s = 0;
                    for (int k = 0; k < r; ++k) s += b[i + std::size_t(k) * n] * b[j + std::size_t(k) * n];
                    M(i, j) = s;
                }
            break;
        }
        case Family::FewBeats: {
            const int beats = 1 + g.below(3);
            std::vector<double> x(std::size_t(n) * beats);
            for (auto& v : x) v = std::round(100 * g.uniform());
            for (int i = 0; i < n; ++i) {
                double mean = 0;
                for (int b = 0; b < beats; ++b) mean += x[i + std::size_t(b) * n];
                mean /= beats;
                for (int b = 0; b < beats; ++b) x[i + std::size_t(b) * n] -= mean;
            }
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= j; ++i) {
                    double s = 0;
                    for (int b = 0; b < beats; ++b) s += x[i + std::size_t(b) * n] * x[j + std::size_t(b) * n];
                    M(i, j) = s / beats;
                }
            break;
        }
        case Family::Ones:
            for (int j = 0; j < n; ++j)
                for (int i = 0; i <= j; ++i) M(i, j) = 1.0;
            break;
    }
    std::vector<float> a(std::size_t(ld) * n, 0.0f);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            const float v = static_cast<float>(M(i, j));
            a[std::size_t(i) + std::size_t(j) * ld] = v;
            a[std::size_t(j) + std::size_t(i) * ld] = v;
        }
    return a;
}

}  // namespace testmat
