#include "dezadari.h"

#include "console.h"

// Placeholder until the dialogue lands.
void DEZADARI() { console::write({"+++"}); }
