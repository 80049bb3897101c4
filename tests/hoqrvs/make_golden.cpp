// make_golden.cpp - prints golden_hoqrvs.inc, the bit-exact results that
// test_hoqrvs.cpp pins, computed by the literal solver (hoqrvs_literal.cpp).
//
// Rebuild and rerun by hand only when a change of the rounding is intended:
//   cmake --build BUILD --target make_golden_hoqrvs &&
//   BUILD/tests/hoqrvs/make_golden_hoqrvs > tests/hoqrvs/golden_hoqrvs.inc
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "golden_cases.h"
#include "hoqrvs_literal.h"

int main() {
    std::printf("// golden_hoqrvs.inc - written by make_golden.cpp from the literal solver; do not edit.\n");
    std::printf("const golden::SmallResult kGoldenSmall[] = {\n");
    for (const auto& c : golden::small_cases()) {
        std::vector<float> a(c.a), eig(c.n), wk(c.n);
        std::int32_t icode = c.mode, n = c.n;
        const float eps = 1.0E-7f;
        literal::HOQRVS(a.data(), n, n, eig.data(), wk.data(), eps, icode);
        std::printf("{\"%s\", %d, {", c.name, icode);
        for (float v : eig) std::printf("%af, ", double(v));
        std::printf("}, {");
        for (float v : a) std::printf("%af, ", double(v));
        std::printf("}},\n");
    }
    std::printf("};\nconst golden::HashedResult kGoldenHashed[] = {\n");
    for (const auto& c : golden::hashed_cases()) {
        std::vector<float> a = c.matrix(), eig(c.n), wk(c.n);
        std::int32_t icode = c.mode, n = c.n;
        const float eps = 1.0E-7f;
        literal::HOQRVS(a.data(), n, n, eig.data(), wk.data(), eps, icode);
        std::printf("{\"%s\", %d, 0x%016llxull, 0x%016llxull},\n", c.name, icode,
                    static_cast<unsigned long long>(golden::fnv(eig)),
                    static_cast<unsigned long long>(golden::fnv(a)));
    }
    std::printf("};\n");
}
