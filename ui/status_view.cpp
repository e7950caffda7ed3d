/*
 * Draws a state strip, a picture and a three-part key legend inside a sunken frame. SetMotionState
 * stores the state and queues a repaint; OnPaint works out every rectangle afresh from the client
 * area, the picture's size and the font metrics, so a resize needs no stored layout. The legend is
 * a chain: the header's rectangle places the key column and that one places the actions, so the
 * three must be computed in this order.
 */
#include "status_view.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

#include "cell_height_font.h"
#include "panel_resources.h"
#include "robot_link.h"

namespace {

constexpr int kStripHeight = 30;
constexpr int kStateCellHeight = 24;
constexpr int kLegendCellHeight = 16;
constexpr int kEdgeWidth = 2;
constexpr char kFontFace[] = "Arial";

constexpr QRgb kStripColour = qRgb(100, 100, 100);
constexpr QRgb kBodyColour = qRgb(255, 255, 255);
constexpr QRgb kStateTextColour = qRgb(255, 255, 255);
constexpr QRgb kHeaderColour = qRgb(200, 0, 0);
constexpr QRgb kKeyColour = qRgb(0, 0, 100);
constexpr QRgb kActionColour = qRgb(0, 0, 0);

constexpr char kHeaderText[] = "Control Keys:\n";
// Entry i here shares a row with entry i of kActions, so both tables need the same order and
// length. Each entry brings its own newline, since JoinLines adds none.
constexpr const char* kKeyNames[] = {"Arrow Up\n", "Arrow Down\n", "Arrow Left\n", "Arrow Right\n",
                                     "Space\n"};
constexpr const char* kActions[] = {"Moving Forward\n", "Moving Backward\n", "Turn Left\n",
                                    "Turn Right\n", "Stop\n"};

// Used for measuring and drawing alike, so that the computed boxes fit the text.
constexpr int kLegendFlags = Qt::AlignLeft | Qt::AlignTop;

// Taking the array by reference keeps its length, so a table can grow without a separate count.
template <std::size_t N>
QString JoinLines(const char* const (&lines)[N]) {
    QString text;
    for (const char* line : lines) {
        text += QLatin1String(line);
    }
    return text;
}

// Text confined to its rectangle, background box included.
void DrawClipped(QPainter& dc, const QRect& rect, int flags, const QString& text) {
    dc.save();
    dc.setClipRect(rect, Qt::IntersectClip);
    dc.drawText(rect, flags, text);
    dc.restore();
}

}  // namespace

CStatusView::CStatusView(QWidget* parent, const QString& picturePath)
    : QFrame(parent), m_motionState(STATE_STOPPED) {
    // Registers the compiled-in resources first, because the load on the next line may read its
    // path from them.
    InitPanelResources();
    m_robotBitmap.load(picturePath);

    // A sunken edge around the client area; the paint covers everything inside it, so nothing
    // is ever erased first.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Sets how far contentsRect() lies inside the widget, and so where OnPaint may draw.
    setLineWidth(kEdgeWidth);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

CStatusView::~CStatusView() = default;

void CStatusView::SetMotionState(int state) {
    m_motionState = state;
    // Only queues the paint: several changes before the next event loop pass can end in one
    // repaint.
    update();
}

QString CStatusView::StateText(int state) {
    switch (state) {
        case STATE_STOPPED:
            return QStringLiteral("STOPPED");
        case STATE_FORWARD:
            return QStringLiteral("MOVING FORWARD");
        case STATE_BACKWARD:
            return QStringLiteral("MOVING BACKWARD");
        case STATE_TURNING_LEFT:
            return QStringLiteral("TURNING LEFT");
        case STATE_TURNING_RIGHT:
            return QStringLiteral("TURNING RIGHT");
        default:
            // An unknown state leaves the strip plain grey, with no text.
            return QString();
    }
}

void CStatusView::paintEvent(QPaintEvent*) {
    OnPaint();
}

void CStatusView::OnPaint() {
    QPainter dc(this);
    const QRect r = contentsRect();

    dc.save();
    dc.setClipRect(r);

    const QRect strip(r.left(), r.top(), r.width(), kStripHeight);
    // The body takes what the strip leaves: a client area with top 2 and height 256 gives a body
    // with top 32 and height 226.
    const QRect body(r.left(), r.top() + kStripHeight, r.width(), r.height() - kStripHeight);
    dc.fillRect(body, QColor(kBodyColour));
    dc.fillRect(strip, QColor(kStripColour));

    // The picture stands at the left, centred in the body; halving truncates toward zero, so a
    // body shorter than the picture lifts it over the strip by the smaller half.
    const int pictureWidth = m_robotBitmap.isNull() ? 0 : m_robotBitmap.width();
    const int pictureHeight = m_robotBitmap.isNull() ? 0 : m_robotBitmap.height();
    const int bodyTop = body.top();
    const int bodyBottom = body.top() + body.height();
    // With body top 32 and bottom 258, a picture 200 high gets 32 + 26 / 2 = 45. One 229 high gets
    // 32 + (-3) / 2 = 31, a single row over the strip.
    const int y = bodyTop + (bodyBottom - pictureHeight - bodyTop) / 2;
    const int x = body.left();
    if (!m_robotBitmap.isNull()) {
        dc.drawImage(QPoint(x, y), m_robotBitmap);
    }
    // Without a picture both sizes are 0, so the legend starts at the body's left edge and halfway
    // down it, at 32 + 226 / 2 = 145 for the same body.
    const int legendLeft = x + pictureWidth;

    const QFont stateFont = BoldFontByCellHeight(QString::fromLatin1(kFontFace), kStateCellHeight);
    const QFont legendFont =
        BoldFontByCellHeight(QString::fromLatin1(kFontFace), kLegendCellHeight);

    // Every line of text stands on a box of the colour beneath it.
    dc.setBackgroundMode(Qt::OpaqueMode);

    dc.setFont(stateFont);
    dc.setPen(QColor(kStateTextColour));
    dc.setBackground(QColor(kStripColour));
    // Drawn after the picture, so the state text stays on top where a tall picture reaches into
    // the strip.
    DrawClipped(dc, strip, Qt::AlignHCenter | Qt::AlignTop, StateText(m_motionState));

    dc.setFont(legendFont);
    dc.setBackground(QColor(kBodyColour));
    // Reads the painter's current font, so it must follow setFont(legendFont); earlier it would
    // measure the larger state font.
    const QFontMetrics metrics = dc.fontMetrics();
    const QRect zero(0, 0, 0, 0);

    const QString header = QString::fromLatin1(kHeaderText);
    const QRect headerSize = metrics.boundingRect(zero, kLegendFlags, header);
    QRect d(legendLeft, y, headerSize.width(), headerSize.height());
    dc.setPen(QColor(kHeaderColour));
    DrawClipped(dc, d, kLegendFlags, header);

    // The key column is as wide as the header; each action stands beside its key.
    const QString keys = JoinLines(kKeyNames);
    const QRect keysSize = metrics.boundingRect(zero, kLegendFlags, keys);
    // Stands directly under the header and keeps its width, so a key name wider than the header is
    // clipped at the column's edge.
    d = QRect(legendLeft, d.top() + d.height(), d.width(), keysSize.height());
    dc.setPen(QColor(kKeyColour));
    DrawClipped(dc, d, kLegendFlags, keys);

    const QString actions = JoinLines(kActions);
    const QRect actionsSize = metrics.boundingRect(zero, kLegendFlags, actions);
    // Here d still holds the key column. With its left at 150 and a width of 96, the actions start
    // at 246; they keep the keys' top and height so that the rows line up.
    d = QRect(d.left() + d.width(), d.top(), actionsSize.width(), d.height());
    dc.setPen(QColor(kActionColour));
    DrawClipped(dc, d, kLegendFlags, actions);

    // Drops the clip to the client area, which would hide the frame drawn next.
    dc.restore();
    drawFrame(&dc);
}
