#pragma once
// A hidden message-only window owned by the calling thread, so that tests can receive the
// notifications that CComms posts with PostMessageA.

#include <windows.h>

#include <optional>

class MessageWindow {
public:
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return m_hwnd; }

    // Removes and returns the next posted message `id` for this window, waiting up to
    // `timeoutMs`; nothing when none came. Must run on the thread that built the window.
    std::optional<MSG> Next(UINT id, DWORD timeoutMs);

    // Removes every message `id` already queued for this window and returns how many there were.
    int Discard(UINT id);

private:
    HWND m_hwnd;
};
