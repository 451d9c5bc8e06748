// The display's resolution on Windows: the effective DPI of the primary
// monitor (where the launcher's window opens, centred), as a per-monitor
// DPI-aware process sees it; the screen's device context on Windows
// releases without per-monitor DPI.
#include "platform/windows/windows_platform.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmora::platform {
namespace {

// GetDpiForMonitor (shcore.dll, Windows 8.1 on), looked up at run time from
// the system folder only.
std::optional<int> monitor_dpi() {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    constexpr int MDT_EFFECTIVE_DPI = 0;
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shcore) return std::nullopt;
    std::optional<int> dpi;
    if (FARPROC found = GetProcAddress(shcore, "GetDpiForMonitor")) {
        auto get_dpi = reinterpret_cast<GetDpi>(reinterpret_cast<void (*)()>(found));
        HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        UINT x = 0, y = 0;
        if (monitor && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && y > 0) dpi = static_cast<int>(y);
    }
    FreeLibrary(shcore);
    return dpi;
}

std::optional<int> screen_dpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return std::nullopt;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (dpi <= 0) return std::nullopt;
    return dpi;
}

}  // namespace

std::optional<int> WindowsPlatform::display_dpi() const {
    if (std::optional<int> dpi = monitor_dpi()) return dpi;
    return screen_dpi();
}

}  // namespace velmora::platform
