#include "hoqrvs.h"

// Placeholder until the solver lands: reports invalid arguments.
void HOQRVS(float*, const std::int32_t&, const std::int32_t&, float*, float*, const float&,
            std::int32_t& ICODE) {
    ICODE = 30000;
}
