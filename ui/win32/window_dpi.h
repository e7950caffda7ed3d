#pragma once
// The DPI a window is drawn at, and dialogs placed over the window that owns them.

#include <windows.h>

// The window's DPI on its monitor; the system DPI where Windows cannot tell one per window.
int WindowDpi(HWND window);

// Centres a dialog on its owner, inside the work area of the owner's monitor; for
// WM_INITDIALOG. A dialog without an owner stays where it is.
void CentreOnOwner(HWND dialog);
