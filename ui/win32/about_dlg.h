#pragma once
// Help > About...: the application's icon, name, version, date and copyright line.

#include <windows.h>

class CAboutDlg {
public:
    CAboutDlg();
    virtual ~CAboutDlg();

    // IDOK (OK, Enter), IDCANCEL (Esc, close box), or -1 when the dialog cannot be made.
    INT_PTR DoModal(HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};
