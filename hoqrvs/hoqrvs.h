// hoqrvs.h - all eigenvalues and, on request, all eigenvectors of a real
// symmetric matrix in single precision, in place.
//
// One routine, HOQRVS: Householder reduction to tridiagonal form, the
// reflections accumulated into an orthogonal matrix, shifted QR sweeps with
// plane rotations, and a selection sort, largest first. The contract, with
// the in-place storage drawn for a small order, opens hoqrvs.cpp.
#pragma once

#include <cstdint>

// Result codes returned in ICODE.
inline constexpr std::int32_t HOQRVS_OK = 0;                 // normal end
inline constexpr std::int32_t HOQRVS_NO_END = 20000;         // the sweeps could not end (see hoqrvs.cpp)
inline constexpr std::int32_t HOQRVS_BAD_ARGUMENTS = 30000;  // EPS not positive, N < 2 or N > NDIM

// A block swept this many times without any off-diagonal element falling
// below the tolerance has stalled: its last off-diagonal element is then
// taken as zero and the call ends with HOQRVS_NO_END. Blocks that converge by
// themselves were seen to need at most 7 sweeps between two splits (the
// termination study in tests/hoqrvs, 4284 matrices of orders 2 to 120); a
// stalled block never splits by itself, so the margin changes no result.
inline constexpr std::int32_t HOQRVS_STALL_SWEEPS = 30;

// HOQRVS(A, NDIM, N, EIG, WK, EPS, ICODE): see hoqrvs.cpp for the contract.
void HOQRVS(float* A, const std::int32_t& NDIM, const std::int32_t& N, float* EIG, float* WK,
            const float& EPS, std::int32_t& ICODE);
