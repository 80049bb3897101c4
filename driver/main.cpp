// dezadari: principal components of activation times on 60 body-surface
// channels, drawn as three polar loading maps and saved as a bitmap.
#include "app.h"
#include "dezadari.h"

int main() { return kit::run_program(DEZADARI); }
