/*
 * Shows the ports in a modal list and leaves the pick in m_comPort. DoModal hands the object to
 * DialogProc as the creation parameter; DialogProc keeps it in the dialog's DWLP_USER slot and
 * passes later commands on to it. Each row carries its port number as item data, so OnOK reads a
 * number and never parses the row's text.
 */
#include "com_ports_dlg.h"

#include <string>

#include "comms_ports.h"
#include "panel_resource_ids.h"
#include "window_dpi.h"
#include "panel_texts.h"

namespace {

// The library's texts are UTF-8; the list takes them as UTF-16 whatever the code page.
std::wstring Wide(const std::string& text) {
    // A length of -1 counts the closing zero as well: "COM3" gives 5, and the resize to 4 below
    // drops it again.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) {
        // When the conversion fails each byte is widened by itself, which keeps ASCII text
        // readable.
        return std::wstring(text.begin(), text.end());
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

}  // namespace

CComPortsDlg::CComPortsDlg() : m_comPort(0) {}

CComPortsDlg::~CComPortsDlg() = default;

INT_PTR CComPortsDlg::DoModal(HWND owner) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_COM_PORTS), owner,
                           DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CComPortsDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CComPortsDlg*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        self->m_hWnd = dialog;
        self->m_portList = GetDlgItem(dialog, IDC_PORT_LIST);
        CentreOnOwner(dialog);
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CComPortsDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Windows sends some messages before WM_INITDIALOG, while the slot is still 0; they get the
    // default handling.
    if (self == nullptr || message != WM_COMMAND) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
        case IDOK:
            self->OnOK();
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CComPortsDlg::OnInitDialog() {
    SendMessageA(m_portList, LB_RESETCONTENT, 0, 0);
    // Stays -1 when m_comPort is not among the ports, and LB_SETCURSEL with -1 leaves no row
    // selected.
    int selection = -1;
    for (const CommPortDetails& port : ListCommPortDetails()) {
        // The DOS device behind a port says little on Windows: only the adapter's name follows.
        const std::wstring text = Wide(PortItemText(port.number, "", PortAdapterText(port)));
        const LRESULT index =
            SendMessageW(m_portList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // LB_ERR and LB_ERRSPACE are negative: a row that could not be added is left out and the
        // rest still listed.
        if (index < 0) {
            continue;
        }
        SendMessageA(m_portList, LB_SETITEMDATA, static_cast<WPARAM>(index), port.number);
        if (port.number == m_comPort) {
            selection = static_cast<int>(index);
        }
    }
    SendMessageA(m_portList, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    // The focus goes to the first control in tab order.
    return TRUE;
}

void CComPortsDlg::OnOK() {
    const LRESULT selected = SendMessageA(m_portList, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) {
        // Rows without a selection keep the dialog open after the message, so IDOK never hides a
        // forgotten choice.
        if (SendMessageA(m_portList, LB_GETCOUNT, 0, 0) > 0) {
            MessageBoxA(m_hWnd, kNoPortChosenText, kNoPortChosenCaption,
                        MB_ICONEXCLAMATION | MB_OK);
            return;
        }
        // An empty list: OK ends the dialog with the port unchanged.
    } else {
        m_comPort = static_cast<int>(
            SendMessageA(m_portList, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    }
    EndDialog(m_hWnd, IDOK);
}
