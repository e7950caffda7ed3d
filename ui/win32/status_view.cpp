#include "status_view.h"

#include <string>
#include <string_view>
#include <vector>

#include "link_texts.h"
#include "panel_resource_ids.h"
#include "panel_texts.h"
#include "robot_link.h"
#include "status_layout.h"
#include "status_look.h"
#include "window_dpi.h"

namespace {

constexpr char kClassName[] = "TaviRobotStatusView";

// Without DT_SINGLELINE the vertical centring does nothing: the line starts at the strip's top.
constexpr UINT kStateFormat = DT_CENTER | DT_VCENTER;
constexpr UINT kLegendFormat = DT_LEFT | DT_TOP;
// One line of the link line, already fitted to the view's width.
constexpr UINT kLinkLineFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;

COLORREF ToColorRef(PanelColour colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

RECT ToRect(const PanelRect& rect) {
    return RECT{rect.left, rect.top, rect.Right(), rect.Bottom()};
}

// A positive height asks for the character cell height in pixels.
HFONT CreateCellHeightFont(int cellHeight, int weight = FW_BOLD) {
    return CreateFontA(cellHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, kStatusFontFace);
}

// Width and height of a block as DrawText lays it out, final line break included.
PanelSize MeasureText(HDC dc, const std::string& text) {
    RECT m = {0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &m, DT_CALCRECT);
    return PanelSize{m.right, m.bottom};
}

void DrawBlock(HDC dc, const std::string& text, const PanelRect& rect) {
    RECT r = ToRect(rect);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, kLegendFormat);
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
    : m_stripText(MotionStateText(STATE_STOPPED)),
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

void CStatusView::SetStatus(const std::string& stripText, const std::string& linkLine,
                            bool healthy) {
    m_stripText = stripText;
    m_linkLine = linkLine;
    m_healthy = healthy;
    // The window's text says the same, for screen readers and other programs that read it.
    if (m_hWnd != nullptr) {
        SetWindowTextA(m_hWnd, (m_stripText + "\n" + m_linkLine).c_str());
    }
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
    // Every length is designed for 96 dpi and scaled to the monitor's.
    const int dpi = WindowDpi(m_hWnd);

    // The legend's sizes come from measuring its texts in the legend font; the layout needs
    // them before anything is placed, so the fonts come first.
    const HFONT stateFont = CreateCellHeightFont(ScaleForDpi(kStateCellHeight, dpi));
    const HFONT legendFont = CreateCellHeightFont(ScaleForDpi(kLegendCellHeight, dpi));
    const HGDIOBJ previousFont = SelectObject(dc, legendFont);
    const std::string header = kLegendHeader;
    const std::string keys = LegendKeysText();
    const std::string actions = LegendActionsText();
    const PanelSize headerSize = MeasureText(dc, header);
    const PanelSize keysSize = MeasureText(dc, keys);
    const PanelSize actionsSize = MeasureText(dc, actions);

    BITMAP picture = {};
    if (m_robotBitmap != nullptr) {
        GetObjectA(m_robotBitmap, sizeof picture, &picture);
    }
    const PanelSize pictureSize{ScaleForDpi(picture.bmWidth, dpi),
                                ScaleForDpi(picture.bmHeight, dpi)};
    const StatusLayout layout =
        LayOutStatusView(PanelRect{r.left, r.top, r.right - r.left, r.bottom - r.top}, pictureSize,
                         headerSize, keysSize, actionsSize, dpi);

    const RECT strip = ToRect(layout.strip);
    const RECT body = ToRect(layout.body);
    const HBRUSH white = CreateSolidBrush(ToColorRef(kBodyColour));
    const HBRUSH grey = CreateSolidBrush(ToColorRef(kStripColour));
    FillRect(dc, &body, white);
    FillRect(dc, &strip, grey);

    const HDC memory = CreateCompatibleDC(dc);
    if (m_robotBitmap != nullptr) {
        const HGDIOBJ previousBitmap = SelectObject(memory, m_robotBitmap);
        if (pictureSize.width == picture.bmWidth && pictureSize.height == picture.bmHeight) {
            BitBlt(dc, layout.picture.left, layout.picture.top, layout.picture.width,
                   layout.picture.height, memory, 0, 0, SRCCOPY);
        } else {
            SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, 0, 0, nullptr);
            StretchBlt(dc, layout.picture.left, layout.picture.top, layout.picture.width,
                       layout.picture.height, memory, 0, 0, picture.bmWidth, picture.bmHeight,
                       SRCCOPY);
        }
        SelectObject(memory, previousBitmap);
    }

    // Opaque text: each line stands on a box of the colour beneath it.
    SetTextColor(dc, ToColorRef(StripTextColour(m_stripText)));
    SetBkColor(dc, ToColorRef(kStripColour));
    SelectObject(dc, stateFont);
    RECT stateRect = strip;
    DrawTextA(dc, m_stripText.c_str(), static_cast<int>(m_stripText.size()), &stateRect,
              kStateFormat);

    SetBkColor(dc, ToColorRef(kBodyColour));
    SelectObject(dc, legendFont);
    SetTextColor(dc, ToColorRef(kLegendHeaderColour));
    DrawBlock(dc, header, layout.legendHeader);
    SetTextColor(dc, ToColorRef(kLegendKeyColour));
    DrawBlock(dc, keys, layout.legendKeys);
    SetTextColor(dc, ToColorRef(kLegendActionColour));
    DrawBlock(dc, actions, layout.legendActions);

    // The port and link line at the foot of the body, over whatever lies there, its last line
    // standing on the rectangle's bottom; it wraps, and a path too long for a line loses its
    // middle, so nothing is cut at the edge.
    const HFONT linkFont = CreateCellHeightFont(ScaleForDpi(kLinkLineCellHeight, dpi), FW_NORMAL);
    SelectObject(dc, linkFont);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    const int lineHeight = metrics.tmHeight;
    const std::vector<std::string> lines = FitTextLines(
        m_linkLine, LinkLineRect(layout, lineHeight).width, [dc](std::string_view text) {
            SIZE size = {};
            GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
            return static_cast<int>(size.cx);
        });
    const PanelRect lineBox = LinkLineRect(layout, lineHeight, static_cast<int>(lines.size()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(m_healthy ? kLinkHealthyColour : kLinkTroubleColour));
    int y = lineBox.Bottom() - static_cast<int>(lines.size()) * lineHeight;
    for (const std::string& line : lines) {
        RECT lineRect = {lineBox.left, y, lineBox.Right(), y + lineHeight};
        DrawTextA(dc, line.c_str(), static_cast<int>(line.size()), &lineRect, kLinkLineFormat);
        y += lineHeight;
    }
    SetBkMode(dc, OPAQUE);

    SelectObject(dc, previousFont);
    DeleteObject(linkFont);
    DeleteObject(stateFont);
    DeleteObject(legendFont);
    DeleteDC(memory);
    DeleteObject(white);
    DeleteObject(grey);
    EndPaint(m_hWnd, &ps);
}
