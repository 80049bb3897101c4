// runtime.h - the run-time services: error reports and the exit status.
#pragma once

#include <string>

namespace kit {

// Ends the run with an error report: the message goes to standard error as
// one line and the program exits with a non-zero status. Nothing after the
// call runs. Only this layer turns a failure into the user's message.
[[noreturn]] void fail(const std::string& message);

// Reports a failure that does not stop the run (for instance a bitmap that
// could not be written): the message goes to standard error at once and the
// run's exit status becomes non-zero.
void report(const std::string& message);

// 0 while nothing has been reported, non-zero after report().
int exit_status();

// Thrown by fail() and caught where the program's thread starts; never caught elsewhere.
struct RunAborted {
    int status;
};

}  // namespace kit
