#pragma once
// The child window that fills the frame: the state strip, the robot picture and the key legend,
// painted with GDI in full on every paint.

#include <windows.h>

#include <string>

class CStatusView {
public:
    CStatusView();
    virtual ~CStatusView();

    // Creates the window as the frame's child with the given id; false when that fails.
    bool Create(HWND parent, UINT id);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The strip's text (the motion state, or the link's state while the robot is not
    // obeying) and the line at the foot that names the port and its state, in the colour of a
    // healthy link or of trouble; invalidates the whole view without erasing it.
    void SetStatus(const std::string& stripText, const std::string& linkLine, bool healthy);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    HWND m_hWnd = nullptr;
    std::string m_stripText;
    std::string m_linkLine;
    bool m_healthy = true;
    HBITMAP m_robotBitmap;
};
