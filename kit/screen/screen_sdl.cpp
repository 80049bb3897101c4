// screen.cpp - SDL2, loaded at run time, showing the chart windows.
#include "screen.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "chart_window.h"
#include "window_registry.h"
#include "flush_handshake.h"
#include "dynlib.h"

namespace kit::detail {

namespace {

// The SDL2 functions used, looked up in the library loaded at run time. The
// types come from SDL's own declarations, so a mismatch does not compile.
struct Sdl {
    decltype(&::SDL_Init) Init = nullptr;
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
    decltype(&::SDL_Quit) Quit = nullptr;
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_GetDesktopDisplayMode) GetDesktopDisplayMode = nullptr;
    decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
    decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&::SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&::SDL_SetWindowTitle) SetWindowTitle = nullptr;
    decltype(&::SDL_SetWindowMaximumSize) SetWindowMaximumSize = nullptr;
    decltype(&::SDL_GetWindowID) GetWindowID = nullptr;
    decltype(&::SDL_GetWindowSurface) GetWindowSurface = nullptr;
    decltype(&::SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
    decltype(&::SDL_ConvertPixels) ConvertPixels = nullptr;
    decltype(&::SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
    decltype(&::SDL_PollEvent) PollEvent = nullptr;
    decltype(&::SDL_PushEvent) PushEvent = nullptr;
    decltype(&::SDL_RegisterEvents) RegisterEvents = nullptr;
};

bool load_all(void* lib, Sdl& s) {
    return load_symbol(lib, "SDL_Init", s.Init) &&
           load_symbol(lib, "SDL_GetCurrentVideoDriver", s.GetCurrentVideoDriver) &&
           load_symbol(lib, "SDL_Quit", s.Quit) &&
           load_symbol(lib, "SDL_SetHint", s.SetHint) &&
           load_symbol(lib, "SDL_GetDesktopDisplayMode", s.GetDesktopDisplayMode) &&
           load_symbol(lib, "SDL_GetDisplayUsableBounds", s.GetDisplayUsableBounds) &&
           load_symbol(lib, "SDL_CreateWindow", s.CreateWindow) &&
           load_symbol(lib, "SDL_DestroyWindow", s.DestroyWindow) &&
           load_symbol(lib, "SDL_SetWindowTitle", s.SetWindowTitle) &&
           load_symbol(lib, "SDL_SetWindowMaximumSize", s.SetWindowMaximumSize) &&
           load_symbol(lib, "SDL_GetWindowID", s.GetWindowID) &&
           load_symbol(lib, "SDL_GetWindowSurface", s.GetWindowSurface) &&
           load_symbol(lib, "SDL_UpdateWindowSurface", s.UpdateWindowSurface) &&
           load_symbol(lib, "SDL_ConvertPixels", s.ConvertPixels) &&
           load_symbol(lib, "SDL_WaitEventTimeout", s.WaitEventTimeout) &&
           load_symbol(lib, "SDL_PollEvent", s.PollEvent) &&
           load_symbol(lib, "SDL_PushEvent", s.PushEvent) &&
           load_symbol(lib, "SDL_RegisterEvents", s.RegisterEvents);
}

// One chart window on the screen.
struct Shown {
    SDL_Window* window = nullptr;  // nullptr: not (or no longer) on the screen
    bool closed = false;           // closed by the user, or could not be made
    std::uint64_t generation = ~std::uint64_t(0);
    std::string title;
    bool exposed = true;
};

struct Screen {
    Sdl sdl;
    bool active = false;
    int width = 0;
    int height = 0;
    SDL_Rect usable{};
    Uint32 wake_event = 0;
    // Loop thread only. Holding each window keeps it alive until the loop has
    // taken it off the screen, even when the program closes it meanwhile.
    std::map<std::shared_ptr<ChartWindow>, Shown> shown;
    std::vector<std::uint32_t> row;       // loop thread only: one row on its way to the screen
    std::atomic<int> on_screen{0};

    FlushHandshake flushes;
};

Screen g_screen;

// A window exists only on a video driver that talks to a display server. SDL
// falls back to its off-screen or dummy drivers when the named display does
// not answer; such a run is headless.
bool is_window_driver(const char* name) {
    return name != nullptr && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

// Copies the window's surface into its SDL window (top-left part, 1:1).
void present(Screen& s, ChartWindow* w, Shown& sh) {
    SDL_Surface* surface = s.sdl.GetWindowSurface(sh.window);
    if (surface == nullptr) return;
    {
        std::lock_guard lock(w->lock());
        const Canvas& c = w->canvas();
        if (w->title() != sh.title) {
            sh.title = w->title();
            s.sdl.SetWindowTitle(sh.window, sh.title.c_str());
        }
        const int cw = std::min(surface->w, c.width);
        const int ch = std::min(surface->h, c.height);
        // 0x00BBGGRR words are the bytes R, G, B, X in memory: SDL's XBGR8888.
        // A surface kept as palette indices is turned into such words a row
        // at a time first.
        if (c.px.wide()) {
            s.sdl.ConvertPixels(cw, ch, SDL_PIXELFORMAT_XBGR8888, c.px.words(), c.width * 4,
                                surface->format->format, surface->pixels, surface->pitch);
        } else if (cw > 0) {
            s.row.resize(std::size_t(cw));
            auto* dst = static_cast<unsigned char*>(surface->pixels);
            for (int y = 0; y < ch; ++y, dst += surface->pitch) {
                c.read_row(0, y, cw, s.row.data());
                s.sdl.ConvertPixels(cw, 1, SDL_PIXELFORMAT_XBGR8888, s.row.data(), cw * 4,
                                    surface->format->format, dst, surface->pitch);
            }
        }
        sh.generation = w->generation();
    }
    s.sdl.UpdateWindowSurface(sh.window);
    sh.exposed = false;
}

// Makes an SDL window for every chart window that has none yet, and shows
// what changed since the last time.
void sync(Screen& s) {
    const std::vector<std::shared_ptr<ChartWindow>> open = chart_windows();
    // Windows the program has closed: off the screen, and let go of.
    for (auto it = s.shown.begin(); it != s.shown.end();) {
        if (std::find(open.begin(), open.end(), it->first) != open.end()) {
            ++it;
            continue;
        }
        if (it->second.window != nullptr) {
            s.sdl.DestroyWindow(it->second.window);
            --s.on_screen;
        }
        it = s.shown.erase(it);
    }
    for (const std::shared_ptr<ChartWindow>& window : open) {
        ChartWindow* w = window.get();
        Shown& sh = s.shown[window];
        if (sh.closed) continue;
        if (sh.window == nullptr) {
            int cw = 0;
            int ch = 0;
            {
                std::lock_guard lock(w->lock());
                cw = w->canvas().width;
                ch = w->canvas().height;
                sh.title = w->title();
            }
            const int ww = std::min(cw, std::max(s.usable.w, 1));
            const int wh = std::min(ch, std::max(s.usable.h, 1));
            sh.window = s.sdl.CreateWindow(sh.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, ww, wh,
                                           SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
            if (sh.window == nullptr) {
                sh.closed = true;  // stays off screen, drawn all the same
                continue;
            }
            s.sdl.SetWindowMaximumSize(sh.window, cw, ch);
            ++s.on_screen;
        }
        std::uint64_t gen = 0;
        {
            std::lock_guard lock(w->lock());
            gen = w->generation();
        }
        if (gen != sh.generation || sh.exposed) present(s, w, sh);
    }
}

void handle(Screen& s, const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT) return;
    for (auto& [w, sh] : s.shown) {
        if (sh.window == nullptr || s.sdl.GetWindowID(sh.window) != e.window.windowID) continue;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            s.sdl.DestroyWindow(sh.window);
            sh.window = nullptr;
            sh.closed = true;
            --s.on_screen;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            sh.exposed = true;
            break;
        default:
            break;
        }
    }
}

}  // namespace

bool screen_open() {
    Screen& s = g_screen;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
    void* lib = platform::open_library("libSDL2-2.0.so.0");
    if (lib == nullptr) return false;
    if (!load_all(lib, s.sdl)) return false;  // the library stays loaded: harmless, and unloading SDL is not
    s.sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl-C ends the program as usual
    platform::StderrAside aside;
    if (s.sdl.Init(SDL_INIT_VIDEO) != 0) return false;
    if (!is_window_driver(s.sdl.GetCurrentVideoDriver())) {
        s.sdl.Quit();
        return false;
    }
    SDL_DisplayMode mode{};
    if (s.sdl.GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        s.sdl.Quit();
        return false;
    }
    s.width = mode.w;
    s.height = mode.h;
    if (s.sdl.GetDisplayUsableBounds(0, &s.usable) != 0 || s.usable.w <= 0 || s.usable.h <= 0)
        s.usable = SDL_Rect{0, 0, mode.w, mode.h};
    s.wake_event = s.sdl.RegisterEvents(1);
    aside.restore(true);
    s.active = true;
    s.flushes.start();  // the loop starts right after; a flush asked before then waits for it
    return true;
}

bool screen_size(int& w, int& h) {
    if (!g_screen.active) return false;
    w = g_screen.width;
    h = g_screen.height;
    return true;
}

void screen_wake() {
    Screen& s = g_screen;
    if (!s.active || s.wake_event == Uint32(-1)) return;
    SDL_Event e{};
    e.type = s.wake_event;
    s.sdl.PushEvent(&e);  // thread-safe in SDL
}

void screen_run(const std::function<bool()>& done) {
    Screen& s = g_screen;
    if (!s.active) return;
    while (true) {
        SDL_Event e;
        if (s.sdl.WaitEventTimeout(&e, 16) != 0) {  // about 60 pictures a second while drawing goes on
            handle(s, e);
            while (s.sdl.PollEvent(&e) != 0) handle(s, e);
        }
        const std::uint64_t asked = s.flushes.asked();
        sync(s);
        s.flushes.served(asked);
        if (done()) break;
    }
    s.flushes.stop();
}

bool screen_flush() { return g_screen.active && g_screen.flushes.flush(screen_wake); }

int screen_windows_shown() { return g_screen.on_screen.load(); }

// The terminal asks and hears the answer (app.cpp); an error report is the
// line on standard error alone.
ExitAnswer screen_ask_exit(int) { return ExitAnswer::ASK_AT_CONSOLE; }

void screen_show_error(const std::string&) {}

void screen_close() {
    Screen& s = g_screen;
    if (!s.active) return;
    for (auto& [w, sh] : s.shown)
        if (sh.window != nullptr) s.sdl.DestroyWindow(sh.window);
    s.shown.clear();
    s.on_screen = 0;
    s.sdl.Quit();
    s.active = false;
}

}  // namespace kit::detail
