#include "app.h"

#include <clocale>
#include <cstdio>
#include <thread>

#include "runtime.h"

namespace kit {

// Headless form: the program's flow on a second thread, the start-up thread waits.
int run_program(void (*program)()) {
    std::setlocale(LC_ALL, "");
    int status = 0;
    std::thread flow([&] {
        try {
            program();
        } catch (const RunAborted& end) {
            status = end.status;
        }
        std::fflush(stdout);
    });
    flow.join();
    return status != 0 ? status : exit_status();
}

}  // namespace kit
