/*
 * Creates a message-only window and takes chosen messages straight from the thread's queue, so
 * they never reach a window procedure. Next polls first and sleeps only when nothing is there, so
 * a timeout of 0 still returns a message already queued.
 */
#include "message_window.h"

namespace {

const char kClassName[] = "CommsTestMessageWindow";

void RegisterOnce() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    // A second registration fails harmlessly with ERROR_CLASS_ALREADY_EXISTS.
    RegisterClassA(&windowClass);
}

}  // namespace

MessageWindow::MessageWindow() {
    RegisterOnce();
    m_hwnd = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
}

MessageWindow::~MessageWindow() {
    if (m_hwnd != nullptr) {
        DestroyWindow(m_hwnd);
    }
}

std::optional<MSG> MessageWindow::Next(UINT id, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        if (PeekMessageA(&message, m_hwnd, id, id, PM_REMOVE)) {
            return message;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return std::nullopt;
        }
        // Other posted messages can end this wait too, so the loop peeks again and waits only for
        // the time left, which never exceeds timeoutMs and so fits a DWORD.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                  QS_POSTMESSAGE);
    }
}

int MessageWindow::Discard(UINT id) {
    int count = 0;
    MSG message;
    while (PeekMessageA(&message, m_hwnd, id, id, PM_REMOVE)) {
        ++count;
    }
    return count;
}
