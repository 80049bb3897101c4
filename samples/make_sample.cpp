// make_sample.cpp - writes a realistic AT data file, the same bytes on every run.
//
//   make_sample NA [FILE]      NA beats (1..500) to FILE, or to standard output
//   make_sample NA FILE SEED   the same with another noise stream (SEED, a
//                              number; the soak test makes many files this way)
//
// The activation times of one beat are a smooth spatial pattern over the
// channels (about 25 to 105 ms) plus three beat-to-beat factors of clearly
// different sizes (about 9, 4.5 and 2 ms), each with its own smooth spatial
// pattern and its own slowly varying score, plus a little noise (0.7 ms),
// rounded to whole milliseconds and kept within 10..120 ms. "Spatial" is the
// node of the channel on the polar map: kept channel K sits at angular
// position IX = (K - 1) / 6 + 1 and ring IY = (K - 1) % 6 + 1. A dropped
// channel (25, 32, 39, 46) takes the pattern of the kept channel before it.
//
// Layout, with Windows line ends (CR LF) as files of the field have them:
// a first line with NA and a note, then per beat a header line holding the
// beat's number and 8 lines of 8 values.
//
// Left out on purpose: any randomness from outside; the generator is a fixed
// splitmix64 stream and the noise a sum of uniforms, so no library
// distribution can change the file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t g_state = 0x5eed2024u;

// splitmix64: a uniform value in [0, 1).
double uniform() {
    std::uint64_t z = (g_state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// Approximately standard normal: the sum of 12 uniforms less 6.
double gauss() {
    double s = 0.0;
    for (int k = 0; k < 12; ++k) s += uniform();
    return s - 6.0;
}

// The kept channel whose node a recorded channel J (1..64) takes.
int node_channel(int J) {
    if (J <= 24) return J;
    if (J <= 31) return J == 25 ? 24 : J - 1;
    if (J <= 38) return J == 32 ? 30 : J - 2;
    if (J <= 45) return J == 39 ? 36 : J - 3;
    return J == 46 ? 42 : J - 4;
}

}  // namespace

int main(int argc, char** argv) {
    const long na = argc >= 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (argc < 2 || argc > 4 || na < 1 || na > 500) {
        std::fprintf(stderr, "usage: make_sample NA [FILE [SEED]]   (NA beats, 1 to 500)\n");
        return 2;
    }
    if (argc == 4) g_state = std::strtoull(argv[3], nullptr, 10);
    std::FILE* out = argc >= 3 ? std::fopen(argv[2], "wb") : stdout;
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }

    const double pi = 3.14159265358979323846;
    double base[65], p1[65], p2[65], p3[65];
    for (int J = 1; J <= 64; ++J) {
        const int K = node_channel(J);
        const double theta = 2.0 * pi * ((K - 1) / 6) / 10.0;
        const double r = ((K - 1) % 6 + 1) / 6.0;
        base[J] = 65.0 + 30.0 * r * std::cos(theta - 0.6) + 12.0 * (r - 0.5);
        p1[J] = r * std::cos(theta - 2.0);
        p2[J] = r * std::cos(2.0 * theta + 0.5);
        p3[J] = 1.0 - 2.0 * r;
    }

    std::fprintf(out, "%ld beats x 64 channels, activation times in ms (generated sample)\r\n", na);
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (long beat = 1; beat <= na; ++beat) {
        // Each score is a slow AR(1) process of unit variance.
        s1 = 0.9 * s1 + 0.436 * gauss();
        s2 = 0.8 * s2 + 0.6 * gauss();
        s3 = 0.5 * s3 + 0.866 * gauss();
        std::fprintf(out, "%ld\r\n", beat);
        for (int J = 1; J <= 64; ++J) {
            const double at = base[J] + 9.0 * s1 * p1[J] + 4.5 * s2 * p2[J] + 2.0 * s3 * p3[J] + 0.7 * gauss();
            long v = std::lround(at);
            v = v < 10 ? 10 : (v > 120 ? 120 : v);
            std::fprintf(out, "%4ld%s", v, J % 8 == 0 ? "\r\n" : "");
        }
    }
    if (out != stdout && std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
