#pragma once
// The panel's main window: owns the port preference, the robot link and the status view, turns
// the arrow keys and the space bar into motion commands before dispatch, and saves the
// preference on closing.

#include <windows.h>

#include <functional>

#include "port_preference.h"
#include "robot_link.h"
#include "status_view.h"

class CMainFrame {
public:
    // Commands the frame does not handle go to the application through this.
    using CommandRoute = std::function<bool(UINT id)>;

    explicit CMainFrame(CommandRoute routeToApp);
    virtual ~CMainFrame();

    // Loads title, menu and accelerators (IDR_MAINFRAME) and creates the window, which connects
    // to the preferred port; false when the window cannot be made.
    bool LoadFrame(HINSTANCE instance);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The keyboard control, for every message the loop fetches; true when the message was
    // translated (an accelerator) and must not be dispatched.
    BOOL PreTranslateMessage(MSG* msg);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int OnCreate();
    void OnSize();
    bool OnCommand(UINT id);
    void OnSelectComPort();
    void OnOpenWebPage();
    void OnClose();
    void OnKeyDown(WPARAM virtualKey);
    void ConnectPreferredPort();

    CommandRoute m_routeToApp;
    HWND m_hWnd = nullptr;
    HACCEL m_accelerators = nullptr;

    CPortPreference m_portPreference;
    CRobotLink m_robotLink;
    CStatusView m_statusView;
};
