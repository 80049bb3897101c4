// process.h - the command line's stop request from a signal. (What it asks
// of the system besides, the processors it may use, whether standard output
// and error are terminals, their width, is platform.h's.)
//
// A batch of files stops starting new files once SIGINT, SIGTERM, SIGPIPE or
// SIGHUP arrives (a closed pipe on standard output, or the terminal or ssh
// session gone, is an interruption like the others: the files in flight
// finish, nothing half-written is left). A SIGHUP ignored at start (nohup)
// stays ignored. On Windows the console's window closed stops the batch as
// SIGHUP does. The handler only stores the
// signal's number in a lock-free atomic, which is async-signal-safe; the
// batch polls it. The handlers stay installed for the rest of the process,
// so a second Ctrl-C does not kill a file mid-write.
//
// Left out on purpose: other signals (SIGQUIT keeps its default action, a
// core dump), and re-raising the signal at exit (the exit status 128 +
// signal tells a shell the same).
#pragma once

namespace kit {

// Installs the handlers of SIGINT, SIGTERM, SIGPIPE and SIGHUP (see above).
void install_stop_handlers();

// The number of the first stop signal received, 0 while none was.
int stop_signal();

// Whether the stop request came from a closed pipe (SIGPIPE; never on
// Windows, where a write to a closed pipe fails instead).
bool stopped_by_closed_pipe();

// Sets the stop request as a signal would (for tests and for the program's
// own reasons to stop), or clears it with 0.
void set_stop_signal(int signal_number);

}  // namespace kit
