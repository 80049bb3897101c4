// dezadari.h - the main program: one run from the banner to the bitmap.
#pragma once

void DEZADARI();
