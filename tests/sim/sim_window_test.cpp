// The simulator's window: it repaints only while the robot moves, and the keyboard closes it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "exit_signals.h"
#include "pty_device.h"
#include "robot_view.h"
#include "sim_window.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // As an event filter, the counter sees the widget's events before the widget does. The widget
    // must therefore outlive no assumption about painting: the count is of events delivered, not
    // of drawing done.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning false passes the event on, so the widget still paints as usual.
        return false;
    }
};

class SimWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_pty = PtyDevice::Open(error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointers without checking them.
        ASSERT_NE(m_pty, nullptr) << error;
        m_window = std::make_unique<SimWindow>(*m_pty, m_signals, QStringLiteral("COM1"),
                                               QStringLiteral("/tmp"));
        m_window->show();
        // Waits until the window is on screen, since a window that is not exposed gets no regular
        // paint events.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_view = m_window->findChild<RobotView*>();
        ASSERT_NE(m_view, nullptr);
    }

    // What the panel writes, on the line's far end.
    void Send(const std::vector<unsigned char>& bytes) {
        // Opens the slave side of the pty by its path, so the bytes reach the window through the
        // real device.
        const int fd = ::open(m_pty->slavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    // Lets every pending event and paint through.
    static void Settle() { QTest::qWait(100); }

    // Members are destroyed in reverse order. The window is built from the device and the signals,
    // so it is declared after both and goes first.
    ExitSignals m_signals;
    std::unique_ptr<PtyDevice> m_pty;
    std::unique_ptr<SimWindow> m_window;
    RobotView* m_view = nullptr;
};

TEST_F(SimWindowTest, RepaintsOnlyWhileTheRobotMoves) {
    // The paints caused by showing the window must be over before counting starts.
    Settle();
    PaintCounter counter(m_view);
    QTest::qWait(400);
    EXPECT_EQ(counter.paints, 0) << "a robot standing still is not repainted";

    Send({0xC1, 0x3F, 0xC5, 0x3F});  // both wheels forward
    // Three paints show that repainting continues, where a single one could come from the arrival
    // of the bytes alone. qWaitFor runs the event loop while it waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 3; }))
        << "a moving robot is redrawn as it goes";

    Send({0xBC});  // stop
    // Gives the stop byte time to arrive and the last paints time to finish; only then is the
    // counter reset for the quiet period.
    QTest::qWait(200);
    Settle();
    counter.paints = 0;
    QTest::qWait(400);
    EXPECT_EQ(counter.paints, 0) << "once stopped, the repaints end";

    Send({0xC2, 0x1F});  // one wheel backward: moving again
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 3; }));
}

// The name is used only as the test's suffix; key and modifiers are what gets pressed.
struct CloseKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class SimWindowKeyTest : public SimWindowTest, public ::testing::WithParamInterface<CloseKey> {};

TEST_P(SimWindowKeyTest, ClosesTheWindow) {
    // The window is made active first, because keyboard shortcuts depend on the active window.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), GetParam().key, GetParam().modifiers);
    EXPECT_FALSE(m_window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, SimWindowKeyTest,
                         ::testing::Values(CloseKey{"Escape", Qt::Key_Escape, Qt::NoModifier},
                                           CloseKey{"CtrlQ", Qt::Key_Q, Qt::ControlModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the CtrlQ case: without the modifier, the same key must leave the window
// open.
TEST_F(SimWindowTest, APlainQDoesNotClose) {
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_Q);
    EXPECT_TRUE(m_window->isVisible());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // before that. A value already in the environment wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
