// dezadari.h - the main program: one run from the banner to the bitmap.
//
// DEZADARI greets the user, reads the stem of one AT data file's name from
// the console, forms the names of the data file and of the bitmap, reads
// the file (atfile.h), keeps 60 of its 64 channels, and hands the tables on
// to the statistics, the eigen solution and the chart page. It takes no
// arguments, asks one question, and ends with a plain stop.
#pragma once

void DEZADARI();
