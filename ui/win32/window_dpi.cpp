/*
 * Takes a DPI from the first source that gives a usable one (the window, the screen, then
 * kBaseDpi), and positions a dialog by converting Win32 edge rectangles to origin and size for
 * CentreOver.
 */
#include "window_dpi.h"

#include "panel_geometry.h"
#include "status_layout.h"
#include "window_placement.h"

namespace {

// Right and bottom are exclusive, so left 100 and right 500 give width 400.
PanelRect ToPanelRect(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

int WindowDpi(HWND window) {
    // GetDpiForWindow exists from Windows 10 1607 on; looked up so that older systems still
    // start the program.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Resolved on the first call only; a null result is kept too.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        // Zero means the handle was invalid, so the screen's DPI is used instead.
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : kBaseDpi;
}

void CentreOnOwner(HWND dialog) {
    const HWND owner = GetWindow(dialog, GW_OWNER);
    RECT ownerRect;
    RECT dialogRect;
    if (owner == nullptr || !GetWindowRect(owner, &ownerRect) ||
        !GetWindowRect(dialog, &dialogRect)) {
        return;
    }
    MONITORINFO monitor = {};
    // GetMonitorInfoA fails unless the size is set first.
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    const PanelRect box = ToPanelRect(dialogRect);
    const PanelRect placed =
        CentreOver(ToPanelRect(ownerRect), {box.width, box.height}, ToPanelRect(monitor.rcWork));
    // The flags make Windows ignore the zero size and null insert-after handle, so only the
    // position changes.
    SetWindowPos(dialog, nullptr, placed.left, placed.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
