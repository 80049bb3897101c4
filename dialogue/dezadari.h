// dezadari.h - the main program: one run from the banner to the bitmap.
//
// DEZADARI greets the user, reads the stem of one AT data file's name from
// the console, forms the names of the data file and of the bitmap, and runs
// the pipeline (run.h) on that file, with standard output for its console
// lines and chart window 12 for its chart. It takes no arguments, asks one
// question, and ends with a plain stop. Returns the run's exit status; a
// failure of the run is thrown as kit::RunAborted, for kit::run_program to
// report.
#pragma once

int DEZADARI();
