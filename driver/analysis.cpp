#include "analysis.h"

// Placeholders until the analysis lands.
void centre_channels(ChannelTable&, Vec60&, std::int32_t) {}
void CR(const float*, float*, float*, const std::int32_t&) {}
void principal_components(Matrix60&, Vec60&, Vec60&, const Vec60&, Loadings&, MapValues&) {}
