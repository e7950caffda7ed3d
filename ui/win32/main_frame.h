#pragma once
// The panel's main window: owns the port preference, the robot link, the panel session over it
// and the status view; hands the session the keys before dispatch, focus changes, menus, closing
// and its timers, and shows what the session reports.

#include <windows.h>

#include <functional>
#include <memory>

#include "drive_preference.h"
#include "pad_source.h"
#include "panel_session.h"
#include "port_preference.h"
#include "robot_link.h"
#include "robot_panel_line.h"
#include "status_view.h"

class CMainFrame {
public:
    // Commands the frame does not handle go to the application through this.
    using CommandRoute = std::function<bool(UINT id)>;

    // The gamepad's states come from XInput unless pads names another source.
    explicit CMainFrame(CommandRoute routeToApp, std::unique_ptr<PadStateSource> pads = nullptr);
    virtual ~CMainFrame();

    // Loads title, menu and accelerators (IDR_MAINFRAME) and creates the window, which connects
    // to the preferred port; false when the window cannot be made.
    bool LoadFrame(HINSTANCE instance);
    HWND GetSafeHwnd() const { return m_hWnd; }
    const CPanelSession& Session() const { return m_session; }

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
    void OnTimer();
    void OnReleaseTimer();
    void OnActivate(WPARAM state);
    void OnEnterMenuLoop();
    void OnHoldToDrive();
    void OnUseGamepad();
    // The panel has the keyboard, or lost it to another window or a menu.
    void OnKeyboard(bool has);
    void OnKey(const MSG& msg);
    void ConnectPreferredPort();
    // After every event the session saw: its timer, its failure box, and the view.
    void AfterSessionEvent();

    CommandRoute m_routeToApp;
    HWND m_hWnd = nullptr;
    HACCEL m_accelerators = nullptr;

    CPortPreference m_portPreference;
    CDrivePreference m_drivePreference;
    CRobotLink m_robotLink;
    CRobotPanelLine m_panelLine{m_robotLink};
    CPanelSession m_session{m_panelLine};
    CStatusView m_statusView;
    CPadSource m_padSource;
};
