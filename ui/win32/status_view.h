#pragma once
// The child window that fills the frame: the state strip, the robot picture and the key legend,
// painted with GDI in full on every paint.

#include <windows.h>

class CStatusView {
public:
    CStatusView();
    virtual ~CStatusView();

    // Creates the window as the frame's child with the given id; false when that fails.
    bool Create(HWND parent, UINT id);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Stores the state and invalidates the whole view without erasing it.
    void SetMotionState(int state);
    int GetMotionState() const { return m_motionState; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    HWND m_hWnd = nullptr;
    int m_motionState;
    HBITMAP m_robotBitmap;
};
