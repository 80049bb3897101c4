// standard_files.h - standard input, output and error at the start and the
// end of the program, for the dialogue and the command line alike.
//
// At the start, descriptors 0 to 2 that are closed are opened on /dev/null,
// so that no file the program opens later takes their number (a bitmap's
// temporary file would otherwise receive the console's lines). Each is
// opened for the direction its stream is not used in (standard input for
// writing, the other two for reading), so that reading the one or writing
// the others fails and is reported instead of vanishing.
//
// At the end, what is left of standard output is handed on, and a write that
// failed, then or earlier, is reported: "dezadari: write error on standard
// output: REASON" on standard error. A pipe closed by its reader keeps its
// usual behaviour (SIGPIPE ends the program before it gets there, unless the
// signal is handled or ignored).
#pragma once

namespace kit {

// Opens each of descriptors 0..2 that is closed on /dev/null (see above).
// Call first, before any file is opened.
void open_closed_standard_files();

// Flushes standard output and reports a write error on it (see above).
// Returns the exit status it asks for: 0, or 1 after a write error.
int finish_standard_output();

}  // namespace kit
