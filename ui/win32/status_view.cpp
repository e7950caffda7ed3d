#include "status_view.h"

#include <string>

#include "panel_resource_ids.h"
#include "robot_link.h"

namespace {

constexpr char kClassName[] = "TaviRobotStatusView";
constexpr int kStripHeight = 30;
constexpr int kStateCellHeight = 24;
constexpr int kLegendCellHeight = 16;
constexpr char kFontFace[] = "Arial";

constexpr COLORREF kStripColour = RGB(100, 100, 100);
constexpr COLORREF kBodyColour = RGB(255, 255, 255);
constexpr COLORREF kStateTextColour = RGB(255, 255, 255);
constexpr COLORREF kHeaderColour = RGB(200, 0, 0);
constexpr COLORREF kKeyColour = RGB(0, 0, 100);
constexpr COLORREF kActionColour = RGB(0, 0, 0);

constexpr char kHeaderText[] = "Control Keys:\n";
constexpr const char* kKeyNames[] = {"Arrow Up\n", "Arrow Down\n", "Arrow Left\n", "Arrow Right\n",
                                     "Space\n"};
constexpr const char* kActions[] = {"Moving Forward\n", "Moving Backward\n", "Turn Left\n",
                                    "Turn Right\n", "Stop\n"};

// Without DT_SINGLELINE the vertical centring does nothing: the line starts at the strip's top.
constexpr UINT kStateFormat = DT_CENTER | DT_VCENTER;
constexpr UINT kLegendFormat = DT_LEFT | DT_TOP;

const char* StateText(int state) {
    switch (state) {
        case STATE_STOPPED:
            return "STOPPED";
        case STATE_FORWARD:
            return "MOVING FORWARD";
        case STATE_BACKWARD:
            return "MOVING BACKWARD";
        case STATE_TURNING_LEFT:
            return "TURNING LEFT";
        case STATE_TURNING_RIGHT:
            return "TURNING RIGHT";
        default:
            return "";
    }
}

template <std::size_t N>
std::string JoinLines(const char* const (&lines)[N]) {
    std::string text;
    for (const char* line : lines) {
        text += line;
    }
    return text;
}

// A positive height asks for the character cell height in pixels.
HFONT CreateCellHeightFont(int cellHeight) {
    return CreateFontA(cellHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, kFontFace);
}

// Width and height of a block as DrawText lays it out.
SIZE MeasureText(HDC dc, const std::string& text) {
    RECT m = {0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &m, DT_CALCRECT);
    return SIZE{m.right, m.bottom};
}

void DrawBlock(HDC dc, const std::string& text, RECT rect) {
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, kLegendFormat);
}

void RegisterViewClass(HINSTANCE instance, WNDPROC windowProc) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(instance, kClassName, &wc)) {
        return;
    }
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
}

}  // namespace

CStatusView::CStatusView()
    : m_motionState(STATE_STOPPED),
      m_robotBitmap(LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_ROBOT))) {}

CStatusView::~CStatusView() {
    if (m_hWnd != nullptr) {
        DestroyWindow(m_hWnd);
    }
    if (m_robotBitmap != nullptr) {
        DeleteObject(m_robotBitmap);
    }
}

bool CStatusView::Create(HWND parent, UINT id) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterViewClass(instance, WindowProc);
    // A sunken client edge instead of the plain border.
    m_hWnd =
        CreateWindowExA(WS_EX_CLIENTEDGE, kClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, this);
    return m_hWnd != nullptr;
}

void CStatusView::SetMotionState(int state) {
    m_motionState = state;
    if (m_hWnd != nullptr) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

LRESULT CALLBACK CStatusView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CStatusView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT:
            if (self != nullptr) {
                self->OnPaint();
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            // The paint covers every pixel; erasing first would only flicker.
            return TRUE;
        case WM_NCDESTROY:
            if (self != nullptr) {
                self->m_hWnd = nullptr;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CStatusView::OnPaint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(m_hWnd, &ps);
    RECT r;
    GetClientRect(m_hWnd, &r);

    const RECT strip = {r.left, r.top, r.right, r.top + kStripHeight};
    const RECT body = {r.left, r.top + kStripHeight, r.right, r.bottom};
    const HBRUSH white = CreateSolidBrush(kBodyColour);
    const HBRUSH grey = CreateSolidBrush(kStripColour);
    FillRect(dc, &body, white);
    FillRect(dc, &strip, grey);

    // The picture at the left, centred in the body; the halving truncates toward zero, so a
    // body shorter than the picture lifts it over the strip by the smaller half.
    const HDC memory = CreateCompatibleDC(dc);
    BITMAP picture = {};
    if (m_robotBitmap != nullptr) {
        GetObjectA(m_robotBitmap, sizeof picture, &picture);
    }
    const int y = body.top + (body.bottom - picture.bmHeight - body.top) / 2;
    const int x = body.left;
    if (m_robotBitmap != nullptr) {
        const HGDIOBJ previousBitmap = SelectObject(memory, m_robotBitmap);
        BitBlt(dc, x, y, picture.bmWidth, picture.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previousBitmap);
    }
    const int legendLeft = x + picture.bmWidth;

    const HFONT stateFont = CreateCellHeightFont(kStateCellHeight);
    const HFONT legendFont = CreateCellHeightFont(kLegendCellHeight);

    SetTextColor(dc, kStateTextColour);
    SetBkColor(dc, kStripColour);
    const HGDIOBJ previousFont = SelectObject(dc, stateFont);
    RECT stateRect = strip;
    DrawTextA(dc, StateText(m_motionState), -1, &stateRect, kStateFormat);

    SetBkColor(dc, kBodyColour);
    SelectObject(dc, legendFont);

    SetTextColor(dc, kHeaderColour);
    const std::string header = kHeaderText;
    const SIZE headerSize = MeasureText(dc, header);
    RECT d = {legendLeft, y, legendLeft + headerSize.cx, y + headerSize.cy};
    DrawBlock(dc, header, d);

    // The key column is exactly as wide as the header; each action stands beside its key.
    SetTextColor(dc, kKeyColour);
    const std::string keys = JoinLines(kKeyNames);
    const SIZE keysSize = MeasureText(dc, keys);
    d.top = d.bottom;
    d.bottom = d.top + keysSize.cy;
    DrawBlock(dc, keys, d);

    SetTextColor(dc, kActionColour);
    const std::string actions = JoinLines(kActions);
    const SIZE actionsSize = MeasureText(dc, actions);
    d.left = d.right;
    d.right = d.left + actionsSize.cx;
    DrawBlock(dc, actions, d);

    SelectObject(dc, previousFont);
    DeleteObject(stateFont);
    DeleteObject(legendFont);
    DeleteDC(memory);
    DeleteObject(white);
    DeleteObject(grey);
    EndPaint(m_hWnd, &ps);
}
