#include "chart.h"

namespace kit {

namespace {
ChartOps* g_active = nullptr;
}

ChartOps& chart() { return *g_active; }
void set_chart(ChartOps* ops) { g_active = ops; }

// Placeholder until the chart window lands.
int open_chart_window(std::int16_t) { return -1; }

}  // namespace kit
