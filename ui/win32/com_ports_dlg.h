#pragma once
// "COM Ports": lists the ports present and returns the one the user picks.

#include <windows.h>

class CComPortsDlg {
public:
    CComPortsDlg();
    virtual ~CComPortsDlg();

    // IDOK, IDCANCEL, or -1 when the dialog cannot be made.
    INT_PTR DoModal(HWND owner);

    // In: the port shown as selected. Out, after IDOK: the port chosen.
    int m_comPort;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnOK();

    HWND m_hWnd = nullptr;
    HWND m_portList = nullptr;
};
