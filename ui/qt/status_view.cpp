/*
 * Paints the state strip, picture, key legend and link line inside a sunken frame. The setters
 * store values and queue a repaint with update(); OnPaint then rebuilds everything from the
 * members, letting LayOutStatusView place the parts from measured sizes. An empty strip text
 * stands for a healthy link: it brings the motion state back into the strip and picks the healthy
 * colour for the link line.
 */
#include "status_view.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

#include <string>
#include <string_view>
#include <vector>

#include "cell_height_font.h"
#include "link_texts.h"
#include "panel_resources.h"
#include "panel_texts.h"
#include "robot_link.h"
#include "status_layout.h"
#include "status_look.h"

namespace {

// Measuring and drawing share these flags, so a box sized by TextSize fits the text drawn into it.
constexpr int kLegendFlags = Qt::AlignLeft | Qt::AlignTop;

QColor ToQColor(PanelColour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

QRect ToQRect(const PanelRect& rect) {
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

PanelSize TextSize(const QFontMetrics& metrics, const QString& text) {
    // The empty rectangle sets no limit: without word wrap the result grows to the widest line and
    // the sum of the lines.
    const QRect box = metrics.boundingRect(QRect(0, 0, 0, 0), kLegendFlags, text);
    return {box.width(), box.height()};
}

// Text confined to its rectangle, background box included.
void DrawClipped(QPainter& dc, const QRect& rect, int flags, const QString& text) {
    // The clip is intersected with the one OnPaint has set, never widened, and the restore gives
    // that outer clip back for the next text.
    dc.save();
    dc.setClipRect(rect, Qt::IntersectClip);
    dc.drawText(rect, flags, text);
    dc.restore();
}

}  // namespace

CStatusView::CStatusView(QWidget* parent, const QString& picturePath)
    : QFrame(parent), m_motionState(STATE_STOPPED) {
    // Has to come before the load, because the default picture path names a compiled-in resource.
    InitPanelResources();
    m_robotBitmap.load(picturePath);

    // A sunken edge around the client area; the paint covers everything inside it, so nothing
    // is ever erased first.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // contentsRect() shrinks by this width on each side, which keeps OnPaint's drawing off the
    // edge.
    setLineWidth(kStatusEdgeWidth);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

CStatusView::~CStatusView() = default;

void CStatusView::SetMotionState(int state) {
    m_motionState = state;
    update();
}

void CStatusView::SetLinkStatus(const QString& stripText, const QString& linkLine) {
    // Repeating the same status costs no repaint; a change in either text redraws the whole view.
    if (stripText != m_stripText || linkLine != m_linkLine) {
        m_stripText = stripText;
        m_linkLine = linkLine;
        setToolTip(linkLine);
        update();
    }
}

QString CStatusView::StripText() const {
    return m_stripText.isEmpty() ? StateText(m_motionState) : m_stripText;
}

QString CStatusView::StateText(int state) {
    return QString::fromLatin1(MotionStateText(state));
}

void CStatusView::paintEvent(QPaintEvent*) {
    OnPaint();
}

void CStatusView::OnPaint() {
    QPainter dc(this);
    const QRect r = contentsRect();

    const QFont stateFont =
        BoldFontByCellHeight(QString::fromLatin1(kStatusFontFace), kStateCellHeight);
    const QFont legendFont =
        BoldFontByCellHeight(QString::fromLatin1(kStatusFontFace), kLegendCellHeight);
    // Measured for this widget as the paint device, so the sizes match its resolution.
    const QFontMetrics metrics(legendFont, this);
    const QString header = QString::fromLatin1(kLegendHeader);
    const QString keys = QString::fromStdString(LegendKeysText());
    const QString actions = QString::fromStdString(LegendActionsText());
    // A picture that failed to load enters the layout as an empty size, and the drawing below is
    // skipped.
    const PanelSize picture = m_robotBitmap.isNull()
                                  ? PanelSize{}
                                  : PanelSize{m_robotBitmap.width(), m_robotBitmap.height()};
    const StatusLayout layout = LayOutStatusView(
        {r.left(), r.top(), r.width(), r.height()}, picture, TextSize(metrics, header),
        TextSize(metrics, keys), TextSize(metrics, actions));

    dc.save();
    // Holds all drawing inside the edge until the restore at the end.
    dc.setClipRect(r);

    const QRect strip = ToQRect(layout.strip);
    dc.fillRect(ToQRect(layout.body), ToQColor(kBodyColour));
    dc.fillRect(strip, ToQColor(kStripColour));
    if (!m_robotBitmap.isNull()) {
        dc.drawImage(ToQRect(layout.picture).topLeft(), m_robotBitmap);
    }

    // Every line of text stands on a box of the colour beneath it.
    dc.setBackgroundMode(Qt::OpaqueMode);

    dc.setFont(stateFont);
    // The colour follows the text actually shown, whether that is a motion state or a link
    // message.
    dc.setPen(ToQColor(StripTextColour(StripText().toStdString())));
    dc.setBackground(ToQColor(kStripColour));
    DrawClipped(dc, strip, Qt::AlignHCenter | Qt::AlignTop, StripText());

    dc.setFont(legendFont);
    dc.setBackground(ToQColor(kBodyColour));
    dc.setPen(ToQColor(kLegendHeaderColour));
    DrawClipped(dc, ToQRect(layout.legendHeader), kLegendFlags, header);
    dc.setPen(ToQColor(kLegendKeyColour));
    DrawClipped(dc, ToQRect(layout.legendKeys), kLegendFlags, keys);
    dc.setPen(ToQColor(kLegendActionColour));
    DrawClipped(dc, ToQRect(layout.legendActions), kLegendFlags, actions);

    if (!m_linkLine.isEmpty()) {
        QFont lineFont =
            BoldFontByCellHeight(QString::fromLatin1(kStatusFontFace), kLinkLineCellHeight);
        // The font helper returns a bold font; the metrics must be taken after the weight is
        // cleared, or the lines would be broken for wider letters.
        lineFont.setBold(false);
        const QFontMetrics lineMetrics(lineFont, this);
        const int lineHeight = lineMetrics.height();
        // The box is asked for twice: first for its width, which decides where the text breaks,
        // then with the resulting number of lines, which decides its height.
        const int width = LinkLineRect(layout, lineHeight).width;
        const std::vector<std::string> lines =
            FitTextLines(m_linkLine.toStdString(), width, [&](std::string_view text) {
                // A string_view need not end in a zero, so its length is passed along.
                return lineMetrics.horizontalAdvance(
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            });
        const QRect box = ToQRect(LinkLineRect(layout, lineHeight, static_cast<int>(lines.size())));
        dc.setFont(lineFont);
        dc.setBackgroundMode(Qt::TransparentMode);
        dc.setPen(ToQColor(m_stripText.isEmpty() ? kLinkHealthyColour : kLinkTroubleColour));
        // Lines stand on the box's foot; the whole line is also the view's tool tip.
        int y = box.bottom() + 1 - static_cast<int>(lines.size()) * lineHeight;
        // QRect::bottom() is top + height - 1, hence the 1 added above. A box with top 200 and
        // height 40 has bottom 239; two lines of 16 start at 240 - 32 = 208 and 224 and end flush
        // with the box.
        for (const std::string& line : lines) {
            DrawClipped(dc, QRect(box.left(), y, box.width(), lineHeight),
                        Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(line));
            y += lineHeight;
        }
    }

    // Lifts the clip before the frame is drawn; the edge lies outside contentsRect() and would
    // otherwise be cut away.
    dc.restore();
    drawFrame(&dc);
}
