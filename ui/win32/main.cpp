// The Windows control panel's entry point.

#include <windows.h>

#include "panel_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CPanelApp app;
    if (!app.InitInstance(instance)) {
        return 1;
    }
    return app.Run();
}
