// screen_win32.cpp - the chart windows on a Windows desktop: a top-level
// window per chart window, its client area showing the surface's top-left
// part 1:1.
//
// GDI only copies pixels here: every pixel shown is one of the surface's,
// turned from 0x00BBGGRR into the DIB's blue-green-red order in a copy the
// loop owns, and put on the screen with SetDIBitsToDevice. The loop runs on
// the start-up thread (screen_run); a hidden window of the loop's own
// receives the wake-ups of the other threads and a 16 ms timer, on which the
// loop shows what changed. Timer and wake-ups are messages, so they are served
// in the system's own loops too (while the user drags or sizes a window).
//
// Headless where there is no desktop to show windows on: a window station
// that is not interactive (a service, a remote shell), or no top-level window
// can be made (Wine without a display: no display driver).
#include "screen.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chart_window.h"
#include "window_registry.h"
#include "flush_handshake.h"
#include "console_win32.h"

namespace kit::detail {

namespace {

constexpr wchar_t kChartClass[] = L"dezadari chart window";
constexpr wchar_t kLoopClass[] = L"dezadari loop";
constexpr UINT kWake = WM_APP + 1;
constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 16;  // about 60 pictures a second while drawing goes on
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// The caption of the program's message boxes.
constexpr wchar_t kCaption[] = L"dezadari";

// One chart window on the screen.
struct Shown {
    HWND window = nullptr;  // nullptr: not (or no longer) on the screen
    bool closed = false;    // closed by the user, or could not be made
    std::uint64_t generation = ~std::uint64_t(0);
    std::string title;
    int width = 0;  // the surface's size, and of the copy below
    int height = 0;
    std::vector<std::uint32_t> pixels;  // the surface as the DIB's words (0x00RRGGBB), top row first
};

struct Screen {
    bool active = false;
    HINSTANCE instance = nullptr;
    HWND loop = nullptr;  // the loop's hidden window
    int width = 0;
    int height = 0;
    RECT work{};  // the work area: the screen without the task bar
    // Loop thread only. Holding each window keeps it alive until the loop has
    // taken it off the screen, even when the program closes it meanwhile.
    std::map<std::shared_ptr<ChartWindow>, Shown> shown;
    std::atomic<int> on_screen{0};
    // The thread whose message box asks "Exit Window?" now (0: none). Once
    // the user has closed every chart window there is nothing left to keep
    // open: the loop answers the box with Yes.
    std::atomic<DWORD> asking{0};

    FlushHandshake flushes;
};

Screen g_screen;

// The program's bytes (the user's code page, the typed names' own) as UTF-16.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const UINT code_page = platform::win32::user_code_page();
    const int n = ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// A window can show only what the system's windows can reach: an interactive
// window station (not a service's).
bool interactive_station() {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    const HWINSTA station = ::GetProcessWindowStation();
    if (station == nullptr ||
        ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) == 0)
        return true;  // nothing learnt: the window's own creation decides
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// The outer size of a window whose client area is w x h.
SIZE outer_size(int w, int h) {
    RECT r{0, 0, w, h};
    ::AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    return {r.right - r.left, r.bottom - r.top};
}

// Copies the chart window's surface, as the DIB's words, into sh.pixels.
void copy_surface(ChartWindow* w, Shown& sh) {
    std::lock_guard lock(w->lock());
    const Canvas& c = w->canvas();
    sh.width = c.width;
    sh.height = c.height;
    sh.title = w->title();
    sh.generation = w->generation();
    const std::size_t n = std::size_t(c.width) * std::size_t(c.height);
    sh.pixels.resize(n);
    // 0x00BBGGRR to 0x00RRGGBB: red and blue change places.
    const auto swap = [](std::uint32_t v) { return (v & 0x00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu); };
    if (c.px.wide()) {
        const std::uint32_t* src = c.px.words();
        for (std::size_t i = 0; i < n; ++i) sh.pixels[i] = swap(src[i]);
    } else {
        std::uint32_t palette[Pixels::kPaletteSize];
        for (std::size_t k = 0; k < Pixels::kPaletteSize; ++k) palette[k] = swap(c.px.palette()[k]);
        const std::uint8_t* src = c.px.indices();
        for (std::size_t i = 0; i < n; ++i) sh.pixels[i] = palette[src[i]];
    }
}

// Puts the copy on the screen: the surface's top-left part, 1:1, and black
// where the client area reaches beyond the surface.
void paint(HWND hwnd, const Shown& sh) {
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(hwnd, &ps);
    if (dc == nullptr) return;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    if (!sh.pixels.empty()) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = sh.width;
        bmi.bmiHeader.biHeight = -sh.height;  // top row first
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(sh.width), static_cast<DWORD>(sh.height), 0, 0, 0,
                            static_cast<UINT>(sh.height), sh.pixels.data(), &bmi, DIB_RGB_COLORS);
    }
    const auto black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    if (client.right > sh.width) {
        const RECT right{sh.width, 0, client.right, client.bottom};
        ::FillRect(dc, &right, black);
    }
    if (client.bottom > sh.height) {
        const RECT below{0, sh.height, std::min<LONG>(client.right, sh.width), client.bottom};
        ::FillRect(dc, &below, black);
    }
    ::EndPaint(hwnd, &ps);
}

LRESULT CALLBACK chart_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* sh = reinterpret_cast<Shown*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_GETMINMAXINFO:
        // Never larger than the surface: there is nothing beyond it to show.
        if (sh != nullptr && sh->width > 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            const SIZE most = outer_size(sh->width, sh->height);
            info->ptMaxTrackSize.x = std::min(info->ptMaxTrackSize.x, most.cx);
            info->ptMaxTrackSize.y = std::min(info->ptMaxTrackSize.y, most.cy);
            info->ptMaxSize.x = std::min(info->ptMaxSize.x, most.cx);
            info->ptMaxSize.y = std::min(info->ptMaxSize.y, most.cy);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
        if (sh != nullptr) {
            paint(hwnd, *sh);
            return 0;
        }
        break;
    case WM_CLOSE:  // the user closes it: gone from the screen, drawn all the same
        if (sh != nullptr) sh->closed = true;
        ::DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (sh != nullptr && sh->window != nullptr) {
            sh->window = nullptr;
            --g_screen.on_screen;
        }
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Makes a window for a chart window that has none yet: as large as its
// surface, within the work area.
void create(Screen& s, ChartWindow* w, Shown& sh) {
    copy_surface(w, sh);
    const int work_w = std::max<int>(s.work.right - s.work.left, 1);
    const int work_h = std::max<int>(s.work.bottom - s.work.top, 1);
    const SIZE want = outer_size(sh.width, sh.height);
    const std::wstring title = wide(sh.title);
    sh.window = ::CreateWindowExW(kExStyle, kChartClass, title.c_str(), kStyle, s.work.left, s.work.top,
                                  std::min<int>(want.cx, work_w), std::min<int>(want.cy, work_h), nullptr, nullptr,
                                  s.instance, &sh);
    if (sh.window == nullptr) {
        sh.closed = true;  // stays off screen, drawn all the same
        return;
    }
    ++s.on_screen;
    ::ShowWindow(sh.window, SW_SHOWNORMAL);
    ::UpdateWindow(sh.window);
}

// Makes a window for every chart window that has none yet, and shows what
// changed since the last time.
void sync(Screen& s) {
    const std::vector<std::shared_ptr<ChartWindow>> open = chart_windows();
    // Windows the program has closed: off the screen, and let go of.
    for (auto it = s.shown.begin(); it != s.shown.end();) {
        if (std::find(open.begin(), open.end(), it->first) != open.end()) {
            ++it;
            continue;
        }
        if (it->second.window != nullptr) ::DestroyWindow(it->second.window);
        it = s.shown.erase(it);
    }
    for (const std::shared_ptr<ChartWindow>& window : open) {
        ChartWindow* w = window.get();
        Shown& sh = s.shown[window];
        if (sh.closed) continue;
        if (sh.window == nullptr) {
            create(s, w, sh);
            continue;
        }
        std::uint64_t gen = 0;
        {
            std::lock_guard lock(w->lock());
            gen = w->generation();
        }
        if (gen == sh.generation) continue;
        const std::string was = sh.title;
        copy_surface(w, sh);
        if (sh.title != was) ::SetWindowTextW(sh.window, wide(sh.title).c_str());
        ::InvalidateRect(sh.window, nullptr, FALSE);
        ::UpdateWindow(sh.window);  // painted now, before a flush is served
    }
}

// Answers Yes in the message boxes (dialogue windows) of the thread id.
void answer_yes(DWORD thread) {
    ::EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM) -> BOOL {
            wchar_t name[16] = {};
            if (::GetClassNameW(hwnd, name, 16) > 0 && std::wstring_view(name) == L"#32770")
                ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
            return TRUE;
        },
        0);
}

// One turn of the loop: shows what changed and serves the flushes asked
// before it began.
void tick(Screen& s) {
    const std::uint64_t asked = s.flushes.asked();
    sync(s);
    ::GdiFlush();
    if (const DWORD thread = s.asking.load(); thread != 0 && s.on_screen == 0) answer_yes(thread);
    s.flushes.served(asked);
}

LRESULT CALLBACK loop_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kWake || (msg == WM_TIMER && wp == kTimer)) {
        tick(g_screen);
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

bool screen_open() {
    Screen& s = g_screen;
    if (!interactive_station()) return false;
    // The surface is shown 1:1 in the screen's own pixels, never scaled up by
    // the system on a screen of more than 96 dots per inch.
    ::SetProcessDPIAware();
    s.instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW chart{};
    chart.cbSize = sizeof chart;
    chart.lpfnWndProc = chart_proc;
    chart.hInstance = s.instance;
    chart.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    chart.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
    chart.lpszClassName = kChartClass;
    WNDCLASSEXW loop{};
    loop.cbSize = sizeof loop;
    loop.lpfnWndProc = loop_proc;
    loop.hInstance = s.instance;
    loop.lpszClassName = kLoopClass;
    if (::RegisterClassExW(&chart) == 0 || ::RegisterClassExW(&loop) == 0) return false;
    // A hidden top-level window: where none can be made, there is no desktop.
    s.loop = ::CreateWindowExW(0, kLoopClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, s.instance, nullptr);
    if (s.loop == nullptr) {
        ::UnregisterClassW(kLoopClass, s.instance);
        ::UnregisterClassW(kChartClass, s.instance);
        return false;
    }
    s.width = ::GetSystemMetrics(SM_CXSCREEN);
    s.height = ::GetSystemMetrics(SM_CYSCREEN);
    if (s.width <= 0 || s.height <= 0) {
        ::DestroyWindow(s.loop);
        s.loop = nullptr;
        return false;
    }
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &s.work, 0) == 0 || s.work.right <= s.work.left ||
        s.work.bottom <= s.work.top)
        s.work = RECT{0, 0, s.width, s.height};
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
    if (s.active) ::PostMessageW(s.loop, kWake, 0, 0);
}

void screen_run(const std::function<bool()>& done) {
    Screen& s = g_screen;
    if (!s.active) return;
    ::SetTimer(s.loop, kTimer, kTimerMs, nullptr);
    tick(s);
    while (!done()) {
        MSG msg;
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;  // WM_QUIT, which nobody posts, or a failure
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    ::KillTimer(s.loop, kTimer);
    s.flushes.stop();
}

bool screen_flush() { return g_screen.active && g_screen.flushes.flush(screen_wake); }

int screen_windows_shown() { return g_screen.on_screen.load(); }

ExitAnswer screen_ask_exit(int status) {
    const std::wstring text = L"Program Terminated with exit code " + std::to_wstring(status) + L"\nExit Window?";
    g_screen.asking = ::GetCurrentThreadId();
    const int answer =
        ::MessageBoxW(nullptr, text.c_str(), kCaption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_SETFOREGROUND);
    g_screen.asking = 0;
    return answer == IDNO ? ExitAnswer::KEEP : ExitAnswer::EXIT;  // no box could be shown: nothing to keep open for
}

void screen_show_error(const std::string& message) {
    ::MessageBoxW(nullptr, wide(message).c_str(), kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void screen_close() {
    Screen& s = g_screen;
    if (!s.active) return;
    for (auto& [w, sh] : s.shown)
        if (sh.window != nullptr) ::DestroyWindow(sh.window);
    s.shown.clear();
    s.on_screen = 0;
    ::DestroyWindow(s.loop);
    s.loop = nullptr;
    ::UnregisterClassW(kChartClass, s.instance);
    ::UnregisterClassW(kLoopClass, s.instance);
    s.active = false;
}

}  // namespace kit::detail
