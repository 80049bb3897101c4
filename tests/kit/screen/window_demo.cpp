// window_demo - a small program on the kit for the window tests: it draws a
// known picture on chart window unit 12 through kit::run_program, saves the
// rectangle (10, 10)-(1000, 630) as d:\window.bmp, waits until the picture is
// on the screen, prints "ready N" (N: chart windows on the screen) and then,
// with the argument "hold", waits for a line on standard input before it ends.
#include <cstdio>
#include <cstring>

#include "app.h"
#include "chart.h"
#include "screen.h"
#include "window_registry.h"

namespace {

bool g_hold = false;

int picture() {
    kit::ChartOps& c = kit::open_chart_window(12);
    c.set_background(0xFFFFFF);
    c.clear();
    c.init_fonts();
    c.select_font("t'Times New Roman'h36w12");
    c.set_color(0x000000);
    c.move_to(40, 20);
    c.draw_text("Window test");
    c.set_color(0x0000FF);
    for (int k = 0; k < 40; ++k) {
        c.move_to(std::int16_t(20 + 20 * k), 100);
        c.line_to(std::int16_t(980 - 20 * k), 600);
    }
    c.set_color(0xFF0000);
    c.select_font("t'Times New Roman'h10w4");
    for (int k = 0; k < 30; ++k) {
        c.move_to(std::int16_t(30 + 30 * k), 610);
        c.draw_text("-42");
    }
    c.save_image("d:\\window.bmp", 10, 10, 1000, 630);
    kit::detail::screen_flush();
    std::printf("ready %d\n", kit::detail::screen_windows_shown());
    std::fflush(stdout);
    if (g_hold) {
        char line[64];
        if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_hold = argc > 1 && std::strcmp(argv[1], "hold") == 0;
    return kit::run_program(picture);
}
