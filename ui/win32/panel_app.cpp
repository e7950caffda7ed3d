#include "panel_app.h"

#include <commctrl.h>

#include "about_dlg.h"
#include "main_frame.h"
#include "panel_resource_ids.h"
#include "status_layout.h"
#include "window_dpi.h"

CPanelApp::CPanelApp() = default;

CPanelApp::~CPanelApp() = default;

BOOL CPanelApp::InitInstance(HINSTANCE instance) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    m_mainFrame = std::make_unique<CMainFrame>([this](UINT id) { return OnCommand(id); });
    if (!m_mainFrame->LoadFrame(instance)) {
        m_mainFrame.reset();
        return FALSE;
    }
    const HWND frame = m_mainFrame->GetSafeHwnd();
    if (const HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME))) {
        SendMessageA(frame, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    // The frame is made at its size for 96 dpi; on other screens it grows with the DPI.
    RECT outer;
    GetWindowRect(frame, &outer);
    const int dpi = WindowDpi(frame);
    SetWindowPos(frame, nullptr, 0, 0, ScaleForDpi(outer.right - outer.left, dpi),
                 ScaleForDpi(outer.bottom - outer.top, dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);
    return TRUE;
}

int CPanelApp::Run() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (m_mainFrame != nullptr && m_mainFrame->PreTranslateMessage(&msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The window is gone: the view, the link (closing the port) and the preference go now.
    m_mainFrame.reset();
    return static_cast<int>(msg.wParam);
}

bool CPanelApp::OnCommand(UINT id) {
    if (id == ID_APP_ABOUT) {
        OnAppAbout();
        return true;
    }
    return false;
}

void CPanelApp::OnAppAbout() {
    CAboutDlg dialog;
    // The main window owns it, and is disabled while it is open.
    dialog.DoModal(m_mainFrame != nullptr ? m_mainFrame->GetSafeHwnd() : nullptr);
}
