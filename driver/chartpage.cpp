#include "chartpage.h"

// Placeholder until the chart page lands.
void chart_page(const MapValues&, std::string_view, std::string_view) {}
