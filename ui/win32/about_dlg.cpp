/*
 * Runs the About template as a modal dialog: DoModal returns only after DialogProc has called
 * EndDialog, and the command id given there becomes its result.
 */
#include "about_dlg.h"

#include "panel_resource_ids.h"
#include "window_dpi.h"

CAboutDlg::CAboutDlg() = default;

CAboutDlg::~CAboutDlg() = default;

INT_PTR CAboutDlg::DoModal(HWND owner) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), owner,
                           DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CentreOnOwner(dialog);
            // TRUE lets Windows give the focus to the first control in tab order.
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}
