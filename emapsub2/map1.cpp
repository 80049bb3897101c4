#include "map1.h"

dz::Table<std::int16_t, 11, 6> MAPV;

// Placeholder until the map routines land.
void MAP1(const float&, const std::int16_t&, const std::int16_t&) {}
