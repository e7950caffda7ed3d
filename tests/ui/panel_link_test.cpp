// The frame's wiring of the panel session: what the view says about the link, and the stops
// that closing, another window and hold-to-drive send, the last after the release's wait.

#include <gtest/gtest.h>

#include <QAction>
#include <QSettings>
#include <QTest>

#include <memory>
#include <vector>

#include "main_frame.h"
#include "modal_watcher.h"
#include "pty_port.h"
#include "ui_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kForward{0xC1, 0x3F, 0xC5, 0x3F};
const Bytes kStops{0xBC, 0xBC, 0xBC};

bool WaitFor(const CMainFrame& frame, LinkState state) {
    return QTest::qWaitFor([&] { return frame.Session().State() == state; }, 5000);
}

// Runs the event loop until a release waiting for a repeat's press has counted.
bool WaitReleased(const CMainFrame& frame) {
    return QTest::qWaitFor([&] { return !frame.Session().ReleasePending(); }, 5000);
}

void Press(QWidget& view, Qt::Key key, bool autoRepeat = false) {
    QTest::simulateEvent(&view, true, key, Qt::NoModifier, QString(), autoRepeat);
}

void Release(QWidget& view, Qt::Key key, bool autoRepeat = false) {
    QTest::simulateEvent(&view, false, key, Qt::NoModifier, QString(), autoRepeat);
}

// Menu items included, not only the window's shortcuts.
QAction* FindAction(QWidget* frame, const QString& text) {
    for (QAction* action : frame->findChildren<QAction*>()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

class PanelLinkTest : public ::testing::Test {
protected:
    static constexpr int kPort = 221;

    void SetUp() override {
        ClearProfile();
        StoreProfilePort(kPort);
    }

    // A frame on the pty, connected, shown and with the keyboard.
    std::unique_ptr<CMainFrame> ConnectedFrame() {
        auto frame = std::make_unique<CMainFrame>();
        EXPECT_TRUE(frame->LoadFrame());
        EXPECT_TRUE(WaitFor(*frame, LinkState::Connected));
        EXPECT_EQ(m_pty->Read(3), kStops);
        frame->show();
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        return frame;
    }

    PortsDir m_dir;
    std::unique_ptr<PtyPort> m_pty = std::make_unique<PtyPort>(m_dir, kPort);
};

TEST_F(PanelLinkTest, KeysWhileSettlingSendNothingAndTheViewSaysSo) {
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    QTest::keyClick(&frame.StatusView(), Qt::Key_Up);
    EXPECT_EQ(frame.StatusView().StripText(), QStringLiteral("CONNECTING..."));
    EXPECT_TRUE(frame.StatusView().LinkLine().contains(QStringLiteral("COM221")));
    EXPECT_TRUE(frame.StatusView().LinkLine().contains(QStringLiteral("keys are not sent")));
    ASSERT_TRUE(WaitFor(frame, LinkState::Connected));
    // Only the stops: the key pressed while settling never went out.
    EXPECT_EQ(m_pty->Read(3), kStops);
    EXPECT_TRUE(m_pty->Drain(50).empty());
    EXPECT_EQ(frame.StatusView().StripText(), QStringLiteral("STOPPED"));
    EXPECT_TRUE(frame.StatusView().LinkLine().endsWith(QStringLiteral(": connected.")));
}

TEST_F(PanelLinkTest, AMissingPortShowsNotConnectedAndIsTakenWhenItAppears) {
    m_pty.reset();
    CMainFrame frame;
    {
        ModalWatcher watcher;
        ASSERT_TRUE(frame.LoadFrame());
        frame.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.seen().empty(); }, 5000));
        ASSERT_EQ(watcher.seen().size(), 1u);
        EXPECT_EQ(watcher.seen()[0].text, QStringLiteral("Cannot open COM port [COM221]"));
    }
    EXPECT_EQ(frame.StatusView().StripText(), QStringLiteral("NOT CONNECTED"));
    EXPECT_TRUE(frame.StatusView().LinkLine().startsWith(
        QStringLiteral("COM221: not connected; trying again every second.")));

    m_pty = std::make_unique<PtyPort>(m_dir, kPort);
    ASSERT_TRUE(WaitFor(frame, LinkState::Connected));
    EXPECT_EQ(m_pty->Read(3), kStops);
    EXPECT_EQ(frame.StatusView().StripText(), QStringLiteral("STOPPED"));
}

TEST_F(PanelLinkTest, AFailedWriteShowsTheLinkLostInsteadOfTheMotion) {
    auto frame = ConnectedFrame();
    QTest::keyClick(&frame->StatusView(), Qt::Key_Up);
    EXPECT_EQ(m_pty->Read(4), kForward);
    m_pty->Close();
    QTest::keyClick(&frame->StatusView(), Qt::Key_Down);
    EXPECT_EQ(frame->Session().State(), LinkState::Lost);
    EXPECT_EQ(frame->StatusView().StripText(), QStringLiteral("LINK LOST"));
    EXPECT_TRUE(frame->StatusView().LinkLine().contains(QStringLiteral("link lost")));
}

TEST_F(PanelLinkTest, ClosingStopsTheRobot) {
    auto frame = ConnectedFrame();
    QTest::keyClick(&frame->StatusView(), Qt::Key_Up);
    EXPECT_EQ(m_pty->Read(4), kForward);
    frame->close();
    EXPECT_EQ(m_pty->Read(1), Bytes{0xBC});
    frame.reset();
    EXPECT_TRUE(m_pty->Drain(50).empty());
}

TEST_F(PanelLinkTest, AnotherWindowTakingTheKeyboardStopsAMovingRobot) {
    auto frame = ConnectedFrame();
    QTest::keyClick(&frame->StatusView(), Qt::Key_Left);
    EXPECT_EQ(m_pty->Drain(50), (Bytes{0xC5, 0x1F, 0xC1, 0x00}));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(m_pty->Read(1), Bytes{0xBC});
    EXPECT_EQ(frame->StatusView().StripText(), QStringLiteral("STOPPED"));
}

TEST_F(PanelLinkTest, HoldToDriveIsSavedAndReleasingTheKeyStops) {
    auto frame = ConnectedFrame();
    QAction* hold = FindAction(frame.get(), QStringLiteral("&Hold Keys to Drive"));
    ASSERT_NE(hold, nullptr);
    ASSERT_FALSE(hold->isChecked());
    hold->trigger();
    EXPECT_EQ(QSettings(ProfilePath(), QSettings::IniFormat).value("Settings/HoldToDrive"),
              QVariant(QStringLiteral("1")));

    QWidget& view = frame->StatusView();
    Press(view, Qt::Key_Up);
    Release(view, Qt::Key_Up, true);
    Press(view, Qt::Key_Up, true);
    EXPECT_EQ(m_pty->Drain(50), (Bytes{0xC1, 0x3F, 0xC5, 0x3F, 0xC1, 0x3F, 0xC5, 0x3F}));
    Release(view, Qt::Key_Up);
    ASSERT_TRUE(WaitReleased(*frame));
    EXPECT_EQ(m_pty->Drain(50), Bytes{0xBC});

    // Read back at the next start.
    frame.reset();
    m_pty->Drain(50);
    auto again = ConnectedFrame();
    EXPECT_TRUE(FindAction(again.get(), QStringLiteral("&Hold Keys to Drive"))->isChecked());
}

// X may deliver a held key's auto-repeat as a release and a press that Qt does not mark: the
// frame runs the session's release timer, so such a pair keeps driving and a lone release stops
// once the wait is over.
TEST_F(PanelLinkTest, HoldToDriveWaitsForAnUnmarkedRepeatBeforeARelease) {
    StoreProfileHoldToDrive(true);
    auto frame = ConnectedFrame();
    QWidget& view = frame->StatusView();
    Press(view, Qt::Key_Up);
    ASSERT_EQ(m_pty->Read(4), kForward);

    // Back to back: the wait cannot have ended between them.
    Release(view, Qt::Key_Up);
    Press(view, Qt::Key_Up);
    EXPECT_EQ(m_pty->Read(4), kForward);
    QTest::qWait(4 * CPanelSession::kReleaseConfirmMs);
    EXPECT_TRUE(m_pty->Drain(50).empty()) << "the unmarked repeat stopped the robot";
    EXPECT_EQ(frame->StatusView().StripText(), QStringLiteral("MOVING FORWARD"));

    Release(view, Qt::Key_Up);
    EXPECT_TRUE(frame->Session().ReleasePending());
    ASSERT_TRUE(WaitReleased(*frame));
    EXPECT_EQ(m_pty->Read(1), Bytes{0xBC});
    EXPECT_EQ(frame->StatusView().StripText(), QStringLiteral("STOPPED"));
    EXPECT_TRUE(m_pty->Drain(50).empty());
}

}  // namespace
