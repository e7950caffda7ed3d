#pragma once
// The application: sets up the main window and runs the message loop through the frame's
// keyboard control.

#include <windows.h>

#include <memory>

class CMainFrame;

class CPanelApp {
public:
    CPanelApp();
    virtual ~CPanelApp();

    // Creates and shows the main window; false when it cannot be made.
    BOOL InitInstance(HINSTANCE instance);
    // The message loop, until the main window is gone; returns the exit code.
    int Run();

    void OnAppAbout();

private:
    bool OnCommand(UINT id);

    std::unique_ptr<CMainFrame> m_mainFrame;
};
