// hoqrvs.h - all eigenvalues and, on request, all eigenvectors of a real
// symmetric matrix in single precision, in place.
#pragma once

#include <cstdint>

// HOQRVS(A, NDIM, N, EIG, WK, EPS, ICODE): see hoqrvs.cpp for the contract.
void HOQRVS(float* A, const std::int32_t& NDIM, const std::int32_t& N, float* EIG, float* WK,
            const float& EPS, std::int32_t& ICODE);
