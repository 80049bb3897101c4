// analysis.h - channel statistics, the covariance matrix and the factor loadings.
//
// The numeric core of a run: no window or file code. Every routine follows
// the precision model of precision.h.
#pragma once

#include <cstdint>

#include "tables.h"

inline constexpr int KEPT = 60;       // kept channels: 64 recorded less 25, 32, 39 and 46
inline constexpr int MAXBEATS = 500;  // beats one file may hold

using ChannelTable = dz::Table<float, KEPT, MAXBEATS>;  // XAT(K, I): kept channel K of beat I
using Matrix60 = dz::Table<float, KEPT, KEPT>;
using Vec60 = dz::Vec<float, KEPT>;
using Loadings = dz::Table<float, KEPT, 3>;
using MapValues = dz::Table<std::int16_t, KEPT, 3>;

// Each kept channel's mean over beats 1..NA into AVE, then the channel centred in place.
void centre_channels(ChannelTable& XAT, Vec60& AVE, std::int32_t NA);

// CR(X, M, R, N): means M of the 60 rows of X (60 x N, channel fastest) and
// the covariance matrix R (60 x 60) with divisor N.
void CR(const float* X, float* M, float* R, const std::int32_t& N);

// The eigen solution of COV (replaced by its eigenvectors), the loadings FL of
// the first three components and the map values IFL = FL x 100 truncated;
// ICODE is the solver's result code.
void principal_components(Matrix60& COV, Vec60& EIG, Vec60& WK, const Vec60& VAR, Loadings& FL,
                          MapValues& IFL, std::int32_t& ICODE);

// What the eigen solution of a run can tell about its maps.
enum class SolutionOutcome {
    MEANINGFUL,    // the maps show the data's principal components
    NO_VARIATION,  // every channel is constant over the beats (one beat, constant data): every loading is 0
    OVERFLOWED,    // a variance, an eigenvalue or an eigenvector element is beyond single precision
};

// solution_outcome(COV, EIG, VAR): the outcome after principal_components().
SolutionOutcome solution_outcome(const Matrix60& COV, const Vec60& EIG, const Vec60& VAR);

namespace detail {

// The map value of one loading: FL x 100 truncated toward zero, 0 when FL is
// not finite.
std::int16_t map_value(float FL);

// The loadings FL of components 1..3 and their map values IFL from a finished
// eigen solution (COV's columns the eigenvectors, EIG the eigenvalues).
void loadings(const Matrix60& COV, const Vec60& EIG, const Vec60& VAR, Loadings& FL, MapValues& IFL);

}  // namespace detail
