// analysis.h - channel statistics, the covariance matrix and the factor loadings.
//
// The numeric core of a run: no window or file code. Every routine follows
// the precision model of precision.h.
#pragma once

#include <array>
#include <cstdint>

#include "tables.h"

inline constexpr int KEPT = 60;       // kept channels: 64 recorded less 25, 32, 39 and 46
inline constexpr int MAXBEATS = 500;  // beats one file may hold

using ChannelTable = dz::Table<float, KEPT, MAXBEATS>;  // XAT(K, I): kept channel K of beat I
using Matrix60 = dz::Table<float, KEPT, KEPT>;
using Vec60 = dz::Vec<float, KEPT>;
using Loadings = dz::Table<float, KEPT, 3>;
using MapValues = dz::Table<std::int16_t, KEPT, 3>;
using Scores = dz::Table<float, MAXBEATS, 3>;  // SC(I, J): the score of beat I on component J
using Signs = std::array<std::int32_t, 3>;     // each component's sign relative to the solver's: 1 or -1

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

// How the signs of components 1..3 are chosen once the solver has given them.
enum class SignRule : std::uint8_t {
    SOLVER,     // as HOQRVS leaves them (the dialogue, and the command line by default)
    LARGEST,    // each component's loading of largest magnitude positive (ties: the lowest kept channel)
    REFERENCE,  // each component turned when its loadings run against a reference's
};

// component_signs(rule, FL, REF): the sign each of components 1..3 takes, from
// its loadings FL as the solver gives them.
//   LARGEST    -1 when the loading of largest magnitude (the first of equal
//              magnitudes, kept channel 1 first) is negative, else 1.
//   REFERENCE  -1 when the sum over kept channels 1..60 of FL(I,J) REF(I,J),
//              in double and in that order, is negative; a sum of exactly 0
//              (or one that is not a number) keeps the component.
//   SOLVER     1 each. REF is read only for REFERENCE and must then be given.
Signs component_signs(SignRule rule, const Loadings& FL, const Loadings* REF);

// turn_components(signs, COV, FL, IFL): component J with sign -1 turned: its
// eigenvector (column J of COV), its loadings and its map values negated,
// exactly (a negation changes only the sign bit; a map value is the
// truncation of its loading, which turns with it).
void turn_components(const Signs& signs, Matrix60& COV, Loadings& FL, MapValues& IFL);

// component_scores(COV, XAT, NA, SC): the score of each beat I = 1..NA on
// components J = 1..3, a running single-precision sum over the kept
// channels K = 1..60 of COV(K,J) XAT(K,I), each product added to the sum in
// double and the sum rounded after each addition. COV's columns are the
// eigenvectors (turned or not), XAT the centred channels. Beats beyond NA
// get 0.
void component_scores(const Matrix60& COV, const ChannelTable& XAT, std::int32_t NA, Scores& SC);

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
