// hoqrvs_literal.h - the eigen solver written down step by step, one loop per
// step, with no regard for speed.
//
// The production HOQRVS lays its hot loops out for the cache and the vector
// units; this version keeps every loop in the order the algorithm is written,
// so that a bit-for-bit comparison of the two shows the layout changed no
// rounding. It is test code only and is never linked into the program.
#pragma once

#include <cstdint>

namespace literal {

// Same arguments, result codes and results as ::HOQRVS (hoqrvs.h), including
// the handling of stalled blocks and of a tolerance that underflows.
void HOQRVS(float* A, const std::int32_t& NDIM, const std::int32_t& N, float* EIG, float* WK,
            const float& EPS, std::int32_t& ICODE);

// Number of sweeps (step S3) the last call of literal::HOQRVS ran: the
// termination study reads it.
extern long last_sweeps;
// The most sweeps one block took between two splits in the last call.
extern int last_max_run;

}  // namespace literal
