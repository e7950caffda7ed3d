/*
 * Renders CStatusView into images and checks them pixel by pixel. Layout() works out where the
 * strip, picture and legend belong from the client rectangle and font measurements, and the
 * ExpectLegend() and ExpectBodyWhiteElsewhere() helpers compare an image with that result through
 * Count(). The tests vary the motion state, the view's size, the device scale and the link text,
 * and also check the state names and the choice of font. Positions are computed here apart from
 * the view, so a change to its layout has to be repeated in Layout().
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include <functional>
#include <string>

#include "case_name.h"
#include "cell_height_font.h"
#include "robot_link.h"
#include "status_view.h"

namespace {

// These are compared with image pixels by plain equality. That works because qRgb() sets full
// alpha, as does reading a pixel from an RGB32 image.
constexpr QRgb kGrey = qRgb(100, 100, 100);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRed = qRgb(200, 0, 0);
constexpr QRgb kDarkBlue = qRgb(0, 0, 100);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr int kEdge = 2;
constexpr int kLegendFlags = Qt::AlignLeft | Qt::AlignTop;

// A pixel of text drawn in `colour` on white: somewhere on the line between the two.
bool OnWhiteTo(QRgb pixel, QRgb colour, int tolerance = 3) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    const int cr = qRed(colour), cg = qGreen(colour), cb = qBlue(colour);
    // Coverage from the channel that moves most, then every channel must agree with it.
    const int spans[] = {255 - cr, 255 - cg, 255 - cb};
    const int values[] = {r, g, b};
    int widest = 0;
    for (int i = 1; i < 3; ++i) {
        if (spans[i] > spans[widest]) {
            widest = i;
        }
    }
    const double coverage = (255 - values[widest]) / static_cast<double>(spans[widest]);
    for (int i = 0; i < 3; ++i) {
        const double expected = 255 - coverage * spans[i];
        if (std::abs(values[i] - expected) > tolerance) {
            return false;
        }
    }
    return coverage >= -0.02 && coverage <= 1.02;
}

// The rectangles the view must paint, worked out here from the legend font's own measurements.
struct Expected {
    QRect client, strip, body, picture, header, keys, actions;
};

// For a 400 by 280 view the client is 396 by 276 at (2, 2), the strip takes rows 2 to 31 and the
// body has 246 rows from row 32. A picture 172 high then starts at 32 + (246 - 172) / 2 = 69.
Expected Layout(const QRect& client, QSize picture) {
    Expected e;
    e.client = client;
    e.strip = QRect(client.left(), client.top(), client.width(), 30);
    e.body = QRect(client.left(), client.top() + 30, client.width(), client.height() - 30);
    // The division truncates toward zero and goes negative when the picture is taller than the
    // body, which lifts the picture into the strip.
    const int y = e.body.top() + (e.body.height() - picture.height()) / 2;
    e.picture = QRect(QPoint(client.left(), y), picture);
    const int p = client.left() + picture.width();

    const QFontMetrics fm(BoldFontByCellHeight(QStringLiteral("Arial"), 16));
    const QRect zero(0, 0, 0, 0);
    const QRect header = fm.boundingRect(zero, kLegendFlags, QStringLiteral("Control Keys:\n"));
    const QRect keys =
        fm.boundingRect(zero, kLegendFlags,
                        QStringLiteral("Arrow Up\nArrow Down\nArrow Left\nArrow Right\nSpace\n"));
    const QRect actions = fm.boundingRect(
        zero, kLegendFlags,
        QStringLiteral("Moving Forward\nMoving Backward\nTurn Left\nTurn Right\nStop\n"));
    e.header = QRect(p, y, header.width(), header.height());
    // The key column takes the header's width, not its own, so the actions begin where the header
    // ends. Both columns have five lines and share one height, which keeps each key level with its
    // action.
    e.keys = QRect(p, y + header.height(), header.width(), keys.height());
    e.actions = QRect(p + header.width(), y + header.height(), actions.width(), keys.height());
    return e;
}

// grab() paints the widget without its having to be shown. The fixed format makes the pixels
// directly comparable with the colours above and with m_picture.
QImage Render(CStatusView& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts the pixels of `rect` (within the image) for which `test` holds.
int Count(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test) {
    int n = 0;
    // Clipping keeps pixel() inside the image. A rectangle wholly outside it becomes empty, and
    // the count is then 0.
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Two checks are needed for each block. The first demands that every pixel is a blend of white and
// the block's colour, which an empty white block would also meet; the second demands more than ten
// pixels of the pure colour, so text must really be there.
void ExpectLegend(const QImage& image, const Expected& e) {
    const struct {
        const char* name;
        QRect rect;
        QRgb colour;
    } blocks[] = {
        {"header", e.header, kRed}, {"keys", e.keys, kDarkBlue}, {"actions", e.actions, kBlack}};
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.name);
        // A legend block can reach past the client, and only the part inside it is counted and
        // measured.
        const QRect area = block.rect & e.client;
        EXPECT_EQ(Count(image, area, [&](QRgb p) { return OnWhiteTo(p, block.colour); }),
                  area.width() * area.height());
        EXPECT_GT(Count(image, area, [&](QRgb p) { return p == block.colour; }), 10);
    }
}

// Every body pixel outside the picture and the legend is white.
void ExpectBodyWhiteElsewhere(const QImage& image, const Expected& e, bool withPicture) {
    int stray = 0;
    const QRect area = e.body & e.client;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint at(x, y);
            if ((withPicture && e.picture.contains(at)) || e.header.contains(at) ||
                e.keys.contains(at) || e.actions.contains(at)) {
                continue;
            }
            stray += image.pixel(at) == kWhite ? 0 : 1;
        }
    }
    EXPECT_EQ(stray, 0);
}

class StatusViewTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so no test compares against a
    // null picture. The conversion gives m_picture the same format as the images from Render().
    void SetUp() override {
        ASSERT_FALSE(m_picture.isNull());
        m_picture = m_picture.convertToFormat(QImage::Format_RGB32);
    }
    QImage m_picture{QStringLiteral(":/res/robot.bmp")};
};

TEST_F(StatusViewTest, RobotPictureIsA24BitRobotOnWhite) {
    // Loaded again because SetUp() has already converted m_picture, whose depth would be 32
    // whatever the file held.
    QImage raw(QStringLiteral(":/res/robot.bmp"));
    EXPECT_EQ(raw.size(), QSize(180, 172));
    EXPECT_EQ(raw.depth(), 32);  // 24-bit files load as RGB32
    for (const QPoint corner : {QPoint(0, 0), QPoint(179, 0), QPoint(0, 171), QPoint(179, 171)}) {
        const QRgb p = raw.pixel(corner);
        EXPECT_GE(qRed(p), 254);
        EXPECT_GE(qGreen(p), 254);
        EXPECT_GE(qBlue(p), 254);
    }
    // The picture has 180 * 172 = 30960 pixels; requiring over 1000 dark ones rules out a blank
    // image.
    EXPECT_GT(Count(m_picture, m_picture.rect(), [](QRgb p) { return qGray(p) < 80; }), 1000);
}

// Test names may hold only letters, digits and underscores, so a number such as -1 goes through
// case_name::Number() instead of being appended with its minus sign.
std::string StateCaseName(int state) {
    switch (state) {
        case STATE_STOPPED:
            return "Stopped";
        case STATE_FORWARD:
            return "Forward";
        case STATE_BACKWARD:
            return "Backward";
        case STATE_TURNING_LEFT:
            return "TurningLeft";
        case STATE_TURNING_RIGHT:
            return "TurningRight";
        default:
            return "Unknown" + case_name::Number(state);
    }
}

class StateTest : public StatusViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(StateTest, PaintsStripBodyPictureLegendAndStateText) {
    CStatusView view;
    view.resize(400, 280);
    view.SetMotionState(GetParam());
    const QImage image = Render(view);
    const QRect client = view.rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
    ASSERT_EQ(view.contentsRect(), client);
    const Expected e = Layout(client, m_picture.size());
    // The checks of the strip hold only while the picture stays in the body, so a size too small
    // for it stops the test here.
    ASSERT_TRUE(e.body.contains(e.picture));

    // The strip: grey, with the state text in white on grey boxes, top-aligned in its first 24
    // rows and centred across the width.
    EXPECT_EQ(Count(image, e.strip,
                    [](QRgb p) {
                        return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= 100;
                    }),
              e.strip.width() * e.strip.height());
    // The strip has 30 rows and the text cell 24, which leaves six rows of plain grey.
    const QRect belowText(e.strip.left(), e.strip.top() + 24, e.strip.width(), 6);
    EXPECT_EQ(Count(image, belowText, [](QRgb p) { return p == kGrey; }),
              belowText.width() * belowText.height());

    const QString text = CStatusView::StateText(GetParam());
    // Finds the leftmost and rightmost bright columns. The strip's grey is 100, so a threshold of
    // 200 picks up only pixels that are mostly text; with no text, left stays at INT_MAX.
    int left = INT_MAX, right = INT_MIN;
    for (int y = e.strip.top(); y <= e.strip.bottom(); ++y) {
        for (int x = e.strip.left(); x <= e.strip.right(); ++x) {
            if (qRed(image.pixel(x, y)) > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (text.isEmpty()) {
        EXPECT_EQ(left, INT_MAX) << "no text for state " << GetParam();
    } else {
        ASSERT_NE(left, INT_MAX);
        const QFontMetrics fm(BoldFontByCellHeight(QStringLiteral("Arial"), 24));
        const int inkWidth = fm.tightBoundingRect(text).width();
        // The threshold drops faint pixels at the edges of the glyphs, hence the tolerance of
        // three pixels.
        EXPECT_NEAR(right - left + 1, inkWidth, 3);
        // right is the last inked column, so one is added before halving. With a client 396 wide
        // from column 2, the centre is 200.
        EXPECT_NEAR((left + right + 1) / 2.0, client.left() + client.width() / 2.0, 3);
    }

    // The picture, pixel for pixel, at its computed place.
    int differing = 0;
    for (int y = 0; y < m_picture.height(); ++y) {
        for (int x = 0; x < m_picture.width(); ++x) {
            differing +=
                image.pixel(e.picture.topLeft() + QPoint(x, y)) == m_picture.pixel(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);

    ExpectLegend(image, e);
    ExpectBodyWhiteElsewhere(image, e, true);
}

// The last two values, 5 and -1, have no state text and take the empty-text branch, while the
// picture and legend must still be painted.
INSTANTIATE_TEST_SUITE_P(States, StateTest, ::testing::Values(0, 1, 2, 3, 4, 5, -1),
                         [](const auto& info) { return StateCaseName(info.param); });

struct StateTextCase {
    int state;
    const char* text;
};

class StatusViewTextTest : public ::testing::TestWithParam<StateTextCase> {};

TEST_P(StatusViewTextTest, NamesTheFiveStatesAndNothingElse) {
    EXPECT_EQ(CStatusView::StateText(GetParam().state), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(States, StatusViewTextTest,
                         ::testing::Values(StateTextCase{STATE_STOPPED, "STOPPED"},
                                           StateTextCase{STATE_FORWARD, "MOVING FORWARD"},
                                           StateTextCase{STATE_BACKWARD, "MOVING BACKWARD"},
                                           StateTextCase{STATE_TURNING_LEFT, "TURNING LEFT"},
                                           StateTextCase{STATE_TURNING_RIGHT, "TURNING RIGHT"},
                                           StateTextCase{5, ""}, StateTextCase{-1, ""}),
                         [](const auto& info) { return StateCaseName(info.param.state); });

TEST_F(StatusViewTest, ABodyShorterThanThePictureLiftsItByTheTruncatedHalf) {
    CStatusView view;
    // A body of 169 rows: (169 - 172) / 2 is -1, so the picture's first row covers the strip's
    // last row and the row above stays grey.
    view.resize(400, 2 * kEdge + 30 + 169);
    const QImage image = Render(view);
    const QRect client = view.contentsRect();
    const int bodyTop = client.top() + 30;
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(image.pixel(client.left() + x, bodyTop - 1), m_picture.pixel(x, 0)) << x;
        EXPECT_EQ(image.pixel(client.left() + x, bodyTop - 2), kGrey) << x;
    }
    // A row from the middle of the picture, compared over its full width, shows that the whole
    // picture moved up by one and not just its first row.
    const int row = 100;
    int matching = 0;
    for (int x = 0; x < m_picture.width(); ++x) {
        matching += image.pixel(client.left() + x, bodyTop - 1 + row) == m_picture.pixel(x, row);
    }
    EXPECT_EQ(matching, m_picture.width());
}

TEST_F(StatusViewTest, TheStateTextStaysReadableOverAPictureThatReachesIntoTheStrip) {
    // A body of 120 rows lifts the picture 26 rows, from the strip's fifth row on; the state
    // text, painted after it, keeps its grey box there.
    CStatusView tall;
    // The taller view is the reference: its picture stays below the strip, so its text lies on
    // plain grey. Both views are 400 wide, which puts the text in the same columns.
    tall.resize(400, 280);
    tall.SetMotionState(STATE_BACKWARD);
    CStatusView shortView;
    shortView.resize(400, 2 * kEdge + 30 + 120);
    shortView.SetMotionState(STATE_BACKWARD);
    const QImage expected = Render(tall);
    const QImage image = Render(shortView);
    const QRect client = shortView.contentsRect();

    const QFontMetrics fm(BoldFontByCellHeight(QStringLiteral("Arial"), 24));
    const int textWidth = fm.horizontalAdvance(CStatusView::StateText(STATE_BACKWARD));
    const int textLeft = client.left() + (client.width() - textWidth) / 2;
    ASSERT_LT(textLeft + 20, client.left() + m_picture.width());  // the text crosses the picture
    // Only beside the picture: the legend, level with the picture's top, is painted later still.
    const int legendLeft = client.left() + m_picture.width();
    // The box ends at the legend's left edge and is one text cell high, ascent plus descent.
    const QRect textBox(textLeft, client.top(), legendLeft - textLeft, fm.ascent() + fm.descent());
    int differing = 0;
    for (int y = textBox.top(); y <= textBox.bottom(); ++y) {
        for (int x = textBox.left(); x <= textBox.right(); ++x) {
            differing += image.pixel(x, y) == expected.pixel(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    // The picture is there beside the text, in the strip's rows below its top four.
    const int lifted = client.top() + 4;
    EXPECT_EQ(image.pixel(client.left() + 90, lifted + 100), m_picture.pixel(90, 100));
}

TEST_F(StatusViewTest, WithoutAPictureTheBodyIsWhiteAndTheLegendStartsAtTheLeftEdge) {
    // The path names no existing resource, so the view has no picture. Layout() is given a size of
    // 0 by 0 to match: the legend then starts at the client's left edge, and at the body's middle
    // row, 32 + 246 / 2 = 155.
    CStatusView view(nullptr, QStringLiteral(":/res/no-such-picture.bmp"));
    view.resize(400, 280);
    const QImage image = Render(view);
    const Expected e = Layout(view.contentsRect(), QSize(0, 0));
    EXPECT_EQ(e.header.left(), view.contentsRect().left());
    ExpectLegend(image, e);
    ExpectBodyWhiteElsewhere(image, e, false);
}

TEST_F(StatusViewTest, SettingTheSameStateStillRepaints) {
    CStatusView view;
    view.resize(400, 280);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    int paints = 0;
    struct Counter : QObject {
        int* paints;
        explicit Counter(int* p) : paints(p) {}
        // Returning false passes each event on, so the view still paints while it is being
        // counted.
        bool eventFilter(QObject*, QEvent* event) override {
            *paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter(&paints);
    // Paints left over from showing the window are handled before the filter goes in, so they
    // aren't mistaken for the one that SetMotionState() must cause.
    QCoreApplication::processEvents();
    view.installEventFilter(&counter);

    view.SetMotionState(view.GetMotionState());
    // A repaint may be only queued when the setter returns; qWaitFor() runs the event loop until
    // one is counted or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }));
}

class CellHeightFontTest : public ::testing::TestWithParam<int> {};

// The cell is ascent plus descent. The size returned must fit, and one pixel more must not, which
// together prove that it is the largest.
TEST_P(CellHeightFontTest, PicksTheLargestBoldSizeWhoseCellFits) {
    const int cell = GetParam();
    QFont font = BoldFontByCellHeight(QStringLiteral("Arial"), cell);
    EXPECT_TRUE(font.bold());
    // Arial is served by its metric-compatible substitute.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    const QFontMetrics fits(font);
    EXPECT_LE(fits.ascent() + fits.descent(), cell);
    // This relies on the font being sized in pixels: pixelSize() is -1 for a font sized in points.
    font.setPixelSize(font.pixelSize() + 1);
    const QFontMetrics larger(font);
    EXPECT_GT(larger.ascent() + larger.descent(), cell);
}

// 24 is the cell of the state text and 16 that of the legend.
INSTANTIATE_TEST_SUITE_P(Cells, CellHeightFontTest, ::testing::Values(24, 16),
                         [](const auto& info) { return "Cell" + std::to_string(info.param); });

// What the foot line says at its longest: a by-id path and the advice for the dialout group.
constexpr char kLongLinkLine[] =
    "COM201 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0): not connected; "
    "trying again every second. Permission denied. Access is granted to the group \"dialout\": "
    "add your account to it (sudo usermod -aG dialout $USER), then log out and in again.";

struct FitCase {
    const char* name;
    int width;    // the view's, edge included
    qreal scale;  // device pixels per pixel: 1.5 is 144 dpi
};

class FitsInsideTest : public StatusViewTest, public ::testing::WithParamInterface<FitCase> {};

// The view as the screen shows it at the case's scale.
QImage RenderAt(CStatusView& view, qreal scale) {
    QImage image(view.size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    // Magenta is none of the colours the test looks for, so a pixel left unpainted can't count as
    // white, black or red.
    image.fill(Qt::magenta);
    view.render(&image);
    // With the ratio back at 1 the result is a plain image in device pixels, and callers scale
    // their own coordinates.
    image.setDevicePixelRatio(1.0);
    return image;
}

TEST_P(FitsInsideTest, TheLegendAndTheFootLineEndInsideTheView) {
    const FitCase& c = GetParam();
    CStatusView view;
    // The panel's view is 400 by 300 less the menu bar, and less again for a window frame.
    view.resize(c.width, 256);
    view.SetLinkStatus(QStringLiteral("NOT CONNECTED"), QString::fromLatin1(kLongLinkLine));
    const QImage image = RenderAt(view, c.scale);
    const QRect client = view.contentsRect();
    // Turns a view coordinate into a device pixel, rounding down. The client's right edge, 397 in
    // a view 400 wide, gives device(398) - 1 = 596 at scale 1.5.
    const auto device = [&](int x) { return static_cast<int>(x * c.scale); };
    // The client's last device column, over the whole body, is the body's white: no text of the
    // legend or the foot line reaches the edge.
    const QRect lastColumn(device(client.right() + 1) - 1, device(client.top() + 30), 1,
                           device(client.bottom() + 1) - device(client.top() + 30));
    // White at the edge alone would also hold if the legend were missing or cut short, so the next
    // check looks for ink close to that edge.
    EXPECT_EQ(Count(image, lastColumn, [](QRgb p) { return p == kWhite; }), lastColumn.height());
    // "Moving Backward" is drawn whole: black ink within the last twelfth of the client.
    const QRect rightEnd(device(client.right() - client.width() / 12), device(client.top() + 30),
                         device(client.width() / 12), device(client.height() - 30));
    EXPECT_GT(Count(image, rightEnd, [](QRgb p) { return p == kBlack; }), 0);
    // The foot line wraps onto more than two lines instead of being cut: its red ink (searched
    // in the body's lower half, below the legend's red header) rises above two line heights.
    QFont lineFont = BoldFontByCellHeight(QStringLiteral("Arial"), 13);
    lineFont.setBold(false);
    const int lineHeight = QFontMetrics(lineFont).height();
    const int bodyTop = client.top() + 30;
    const QRect lowerHalf(0, device(bodyTop + (client.bottom() + 1 - bodyTop) / 2), image.width(),
                          image.height());
    int topRed = INT_MAX;
    const QRect area = lowerHalf & image.rect();
    // The break leaves only the inner loop; the outer condition then ends the search at the first
    // row with pure red.
    for (int y = area.top(); y <= area.bottom() && topRed == INT_MAX; ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == kRed) {
                topRed = y;
                break;
            }
        }
    }
    ASSERT_NE(topRed, INT_MAX);
    // Four pixels are allowed for the margin below the text. Were the line height 15, the first
    // red row would have to lie above 254 - 4 - 30 = 220 at scale 1.
    EXPECT_LT(topRed, device(client.bottom() + 1 - 4 - 2 * lineHeight));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitsInsideTest,
                         ::testing::Values(FitCase{"NoFrame", 400, 1.0},
                                           FitCase{"ThickFrame", 388, 1.0},
                                           FitCase{"NoFrameAt144Dpi", 400, 1.5},
                                           FitCase{"ThickFrameAt144Dpi", 388, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StripColourCase {
    const char* name;
    const char* stripText;  // empty: the motion state
    QRgb textColour;
};

class StripColourTest : public ::testing::TestWithParam<StripColourCase> {};

TEST_P(StripColourTest, OnlyAnUnreachableRobotTurnsTheStripsTextAmber) {
    CStatusView view;
    view.resize(400, 280);
    view.SetLinkStatus(QString::fromLatin1(GetParam().stripText), QStringLiteral("COM1: x."));
    const QImage image = Render(view);
    const QRect strip(kEdge, kEdge, 396, 30);
    // The colour the text must not have: white when amber is expected, amber when white is.
    // Neither can arise from blending the other with the strip's grey, so a count of exactly 0 is
    // fair.
    const QRgb other = GetParam().textColour == kWhite ? qRgb(255, 200, 0) : kWhite;
    EXPECT_GT(Count(image, strip, [&](QRgb p) { return p == GetParam().textColour; }), 20);
    EXPECT_EQ(Count(image, strip, [&](QRgb p) { return p == other; }), 0);
    // The strip itself keeps its grey.
    EXPECT_EQ(image.pixel(strip.left(), strip.top()), kGrey);
}

// "CONNECTING..." stays white like a motion state; only the two texts that report no working link
// turn amber.
INSTANTIATE_TEST_SUITE_P(
    States, StripColourTest,
    ::testing::Values(StripColourCase{"NotConnected", "NOT CONNECTED", qRgb(255, 200, 0)},
                      StripColourCase{"LinkLost", "LINK LOST", qRgb(255, 200, 0)},
                      StripColourCase{"Connecting", "CONNECTING...", kWhite},
                      StripColourCase{"Stopped", "", kWhite}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
