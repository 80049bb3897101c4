// window_registry.cpp - the registry of chart windows and the dialogue's bitmap save.
#include "window_registry.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "bmp.h"
#include "runtime.h"
#include "screen.h"

namespace kit {

namespace detail {

namespace {
std::mutex g_registry_mutex;
std::vector<std::shared_ptr<ChartWindow>> g_windows;  // every window open, oldest first
}  // namespace

std::int16_t save_bitmap_file(std::string_view name, const Canvas& canvas, const Rect& rect) {
    const std::string shown(display_name(name));
    std::string path;
    std::string shown_path;
    switch (host_path(name, path, &shown_path)) {
    case PathStatus::OK:
        break;
    case PathStatus::LEAVES_FOLDER:
        report("cannot write the bitmap file " + shown + ": the name leads out of its folder");
        return -1;
    case PathStatus::NUL_BYTE:
        report("cannot write the bitmap file " + shown + ": the name holds a NUL byte");
        return -1;
    case PathStatus::NOT_TEXT:
        report("cannot write the bitmap file " + shown + ": the name holds bytes that are no characters of the "
               "console's code page");
        return -1;
    }
    std::string reason;
    const bool ok = write_file_atomically(
        path, [&](ByteSink& out) { return encode_bmp(out, canvas, rect); }, reason,
        bmp_file_size(rect.x2 - rect.x1 + 1, rect.y2 - rect.y1 + 1), StopSignals::REMOVE_TEMPORARY);
    if (!ok) {
        // The path on disk too, where it is not the name shown (a drive
        // folder that is missing must be told from a name that is wrong).
        const std::string on_disk = shown_path == shown ? std::string() : " (" + shown_path + ")";
        report("cannot write the bitmap file " + shown + on_disk + ": " + reason);
        return -1;
    }
    return 0;
}

std::vector<std::shared_ptr<ChartWindow>> chart_windows() {
    std::lock_guard lock(g_registry_mutex);
    return g_windows;
}

}  // namespace detail

ChartOps& open_chart_window(std::int16_t unit) {
    int width = detail::kOffscreenWidth;
    int height = detail::kOffscreenHeight;
    if (detail::screen_size(width, height)) {  // as large as the screen, and at least what the chart needs
        width = std::max(width, detail::kMinWidth);
        height = std::max(height, detail::kMinHeight);
    }
    auto window = std::make_shared<detail::ChartWindow>(unit, width, height, detail::save_bitmap_file);
    {
        std::lock_guard lock(detail::g_registry_mutex);
        detail::g_windows.push_back(window);
    }
    detail::screen_wake();  // the window thread shows it, where there is a screen
    return *window;
}

void close_chart_window(ChartOps& window) {
    {
        std::lock_guard lock(detail::g_registry_mutex);
        std::erase_if(detail::g_windows, [&](const auto& w) { return w.get() == &window; });
    }
    detail::screen_wake();  // the window thread lets go of it and takes it off the screen
}

}  // namespace kit
