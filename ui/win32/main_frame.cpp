#include "main_frame.h"

#include <shellapi.h>

#include <string>
#include <utility>

#include "about_identity.h"
#include "panel_key.h"
#include "panel_resource_ids.h"
#include "panel_texts.h"
#include "product_page_path.h"
#include "profile_names.h"

namespace {

constexpr char kClassName[] = "TaviRobotMainFrame";
// The whole window, frame included; it has no sizing border.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;
constexpr UINT_PTR kSessionTimer = 1;
constexpr UINT_PTR kReleaseTimer = 2;
constexpr UINT kShowReportsMessage = WM_APP + 1;
constexpr UINT_PTR kPadPollTimer = 3;
constexpr UINT_PTR kPadLookTimer = 4;
// Bit 30 of a key message: the key was already down, so this press is an auto-repeat.
constexpr LPARAM kPreviousKeyState = 1 << 30;

PanelKey KeyFromVirtualKey(WPARAM virtualKey) {
    switch (virtualKey) {
        case VK_UP:
            return PanelKey::Up;
        case VK_DOWN:
            return PanelKey::Down;
        case VK_LEFT:
            return PanelKey::Left;
        case VK_RIGHT:
            return PanelKey::Right;
        case VK_SPACE:
            return PanelKey::Space;
        default:
            return PanelKey::Other;
    }
}

void RegisterFrameClass(HINSTANCE instance, WNDPROC windowProc) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(instance, kClassName, &wc)) {
        return;
    }
    // No cursor, background or icon: the view covers the client area, the small icon is set
    // on the window.
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
}

}  // namespace

CMainFrame::CMainFrame(CommandRoute routeToApp, std::unique_ptr<PadStateSource> pads)
    : m_routeToApp(std::move(routeToApp)),
      m_padSource(pads ? std::move(pads) : std::make_unique<CXInputStateSource>()) {}

CMainFrame::~CMainFrame() {
    if (m_hWnd != nullptr) {
        DestroyWindow(m_hWnd);
    }
    if (m_accelerators != nullptr) {
        DestroyAcceleratorTable(m_accelerators);
    }
}

bool CMainFrame::LoadFrame(HINSTANCE instance) {
    RegisterFrameClass(instance, WindowProc);
    char title[128] = {};
    LoadStringA(instance, IDR_MAINFRAME, title, sizeof title);
    m_accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME));
    const HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME));
    m_hWnd = CreateWindowExA(0, kClassName, title, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, kWidth,
                             kHeight, nullptr, menu, instance, this);
    if (m_hWnd == nullptr && menu != nullptr) {
        DestroyMenu(menu);
    }
    return m_hWnd != nullptr;
}

LRESULT CALLBACK CMainFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* frame = static_cast<CMainFrame*>(create->lpCreateParams);
        frame->m_hWnd = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* self = reinterpret_cast<CMainFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate();
        case WM_SIZE:
            OnSize();
            return 0;
        case WM_SETFOCUS:
            // Key presses are addressed to the view.
            if (m_statusView.GetSafeHwnd() != nullptr) {
                SetFocus(m_statusView.GetSafeHwnd());
            }
            return 0;
        case WM_COMMAND:
            if (OnCommand(LOWORD(wParam))) {
                return 0;
            }
            break;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_SHOWWINDOW:
            // Posted, so that the window is painted before a box stands over it.
            if (wParam) {
                PostMessageA(m_hWnd, kShowReportsMessage, 0, 0);
            }
            break;
        case kShowReportsMessage:
            AfterSessionEvent();
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI: the size Windows suggests for it.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_ENDSESSION:
            // Windows is ending: the process may go without WM_CLOSE.
            if (wParam) {
                m_session.OnClosing();
            }
            return 0;
        case WM_TIMER:
            if (wParam == kSessionTimer) {
                OnTimer();
                return 0;
            }
            if (wParam == kReleaseTimer) {
                OnReleaseTimer();
                return 0;
            }
            if (m_padSource.OnTimer(wParam)) {
                return 0;
            }
            break;
        case WM_ACTIVATE:
            OnActivate(wParam);
            break;
        case WM_ENTERMENULOOP:
            OnEnterMenuLoop();
            break;
        case WM_EXITMENULOOP:
            OnKeyboard(true);
            break;
        case WM_DEVICECHANGE:
            m_padSource.OnDeviceChange();
            break;
        case WM_NCDESTROY: {
            const HWND window = m_hWnd;
            m_hWnd = nullptr;
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            PostQuitMessage(0);
            return DefWindowProcA(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

int CMainFrame::OnCreate() {
    if (!m_statusView.Create(m_hWnd, AFX_IDW_PANE_FIRST)) {
        return -1;
    }
    OnSize();
    m_portPreference.Load();
    const bool holdToDrive = m_drivePreference.LoadHoldToDrive();
    m_session.SetHoldToDrive(holdToDrive);
    CheckMenuItem(GetMenu(m_hWnd), ID_HOLD_TO_DRIVE,
                  MF_BYCOMMAND | (holdToDrive ? MF_CHECKED : MF_UNCHECKED));
    const bool useGamepad = m_drivePreference.LoadUseGamepad();
    m_session.SetPadEnabled(useGamepad);
    CheckMenuItem(GetMenu(m_hWnd), ID_USE_GAMEPAD,
                  MF_BYCOMMAND | (useGamepad ? MF_CHECKED : MF_UNCHECKED));
    m_padSource.Attach(
        m_hWnd, kPadPollTimer, kPadLookTimer,
        [this](PadIntent intent) {
            m_session.OnPadInput(intent);
            AfterSessionEvent();
        },
        [this](const std::string& name) {
            m_session.SetPadName(name);
            AfterSessionEvent();
        });
    ConnectPreferredPort();
    return 0;
}

void CMainFrame::OnSize() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (m_statusView.GetSafeHwnd() != nullptr) {
        MoveWindow(m_statusView.GetSafeHwnd(), 0, 0, client.right, client.bottom, TRUE);
    }
}

void CMainFrame::ConnectPreferredPort() {
    // Opens at once; the robot's settle time runs on the session's timer, not in this call.
    m_session.Connect(m_portPreference.GetPort());
    AfterSessionEvent();
}

void CMainFrame::AfterSessionEvent() {
    if (const auto ms = m_session.TakeTimerRequest()) {
        SetTimer(m_hWnd, kSessionTimer, static_cast<UINT>(*ms), nullptr);
    }
    if (const auto ms = m_session.TakeReleaseTimerRequest()) {
        SetTimer(m_hWnd, kReleaseTimer, static_cast<UINT>(*ms), nullptr);
    }
    m_statusView.SetStatus(m_session.StripText(), m_session.LinkLineText(),
                           m_session.ShowsMotion());
    // Until the window is on screen a failure waits in the session; WM_SHOWWINDOW brings the
    // box over the window.
    if (!IsWindowVisible(m_hWnd)) {
        return;
    }
    if (const auto report = m_session.TakeFailureReport()) {
        std::string text = report->heading;
        if (!report->reason.empty()) {
            text += "\n\n";
            text += report->reason;
        }
        MessageBoxA(m_hWnd, text.c_str(), kAppName, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CMainFrame::OnTimer() {
    // One shot: the session asks again for the next one.
    KillTimer(m_hWnd, kSessionTimer);
    m_session.OnTimer();
    AfterSessionEvent();
}

void CMainFrame::OnReleaseTimer() {
    KillTimer(m_hWnd, kReleaseTimer);
    m_session.OnReleaseTimer();
    AfterSessionEvent();
}

void CMainFrame::OnEnterMenuLoop() {
    // The menu bar, a menu or the system menu has the keyboard; the frame stays active, so no
    // WM_ACTIVATE says so.
    OnKeyboard(false);
}

void CMainFrame::OnActivate(WPARAM state) {
    // Another window, or one of the panel's own boxes, takes the keyboard.
    OnKeyboard(LOWORD(state) != WA_INACTIVE);
}

void CMainFrame::OnKeyboard(bool has) {
    // Read before the session listens again: what was pushed meanwhile must change to drive.
    m_padSource.SetActive(has && m_session.PadEnabled());
    if (has) {
        m_session.OnFocusGained();
    } else {
        m_session.OnFocusLost();
        AfterSessionEvent();
    }
}

void CMainFrame::OnUseGamepad() {
    const bool on = !m_session.PadEnabled();
    if (on) {
        // Read while the session does not listen yet: a pad held meanwhile must change to drive.
        m_padSource.SetActive(GetActiveWindow() == m_hWnd);
        m_session.SetPadEnabled(true);
    } else {
        m_session.SetPadEnabled(false);
        m_padSource.SetActive(false);
    }
    AfterSessionEvent();
    CheckMenuItem(GetMenu(m_hWnd), ID_USE_GAMEPAD, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    m_drivePreference.SaveUseGamepad(on);
}

void CMainFrame::OnHoldToDrive() {
    const bool on = !m_session.HoldToDrive();
    m_session.SetHoldToDrive(on);
    AfterSessionEvent();
    CheckMenuItem(GetMenu(m_hWnd), ID_HOLD_TO_DRIVE,
                  MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    m_drivePreference.SaveHoldToDrive(on);
}

bool CMainFrame::OnCommand(UINT id) {
    switch (id) {
        case ID_SELECT_COM_PORT:
            OnSelectComPort();
            return true;
        case ID_OPEN_WEB_PAGE:
            OnOpenWebPage();
            return true;
        case ID_HOLD_TO_DRIVE:
            OnHoldToDrive();
            return true;
        case ID_USE_GAMEPAD:
            OnUseGamepad();
            return true;
        case ID_APP_EXIT:
            SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
            return true;
        default:
            return m_routeToApp && m_routeToApp(id);
    }
}

void CMainFrame::OnSelectComPort() {
    m_portPreference.ChoosePort(m_hWnd);
    // Reconnect after OK and Cancel alike: the port is opened afresh and the robot stopped.
    ConnectPreferredPort();
}

void CMainFrame::OnOpenWebPage() {
    // The manual lies beside the program; the current directory is wherever the panel was
    // started from.
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string programPath =
        length > 0 && length < MAX_PATH ? std::string(program, length) : std::string();
    const std::string page = ProductPagePath(kProductPageUrl, programPath);
    // Without the program's own path a relative page cannot be found.
    const bool missing =
        !IsAbsoluteAddress(page) &&
        (programPath.empty() || GetFileAttributesA(page.c_str()) == INVALID_FILE_ATTRIBUTES);
    // ShellExecute's result is a fake handle: 32 or less is an error code.
    if (!missing && reinterpret_cast<INT_PTR>(ShellExecuteA(m_hWnd, "open", page.c_str(), nullptr,
                                                            nullptr, SW_SHOWNORMAL)) > 32) {
        return;
    }
    const std::string text = std::string(kCannotOpenPageText) + "\n\n" + page;
    MessageBoxA(m_hWnd, text.c_str(), kAppName, MB_OK | MB_ICONWARNING);
}

void CMainFrame::OnClose() {
    m_session.OnClosing();
    m_portPreference.Save();
    DestroyWindow(m_hWnd);
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->hwnd == m_hWnd || msg->hwnd == m_statusView.GetSafeHwnd())) {
        OnKey(*msg);
    }
    // Never swallowed here: the key goes on to the accelerators and then the view.
    return TranslateAcceleratorA(m_hWnd, m_accelerators, msg);
}

void CMainFrame::OnKey(const MSG& msg) {
    const PanelKey key = KeyFromVirtualKey(msg.wParam);
    if (msg.message == WM_KEYDOWN) {
        m_session.OnKeyDown(key, (msg.lParam & kPreviousKeyState) != 0);
    } else {
        m_session.OnKeyUp(key, false);
    }
    AfterSessionEvent();
}
