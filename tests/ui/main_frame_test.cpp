/*
 * Tests the panel's main window from outside: keys and menu actions go in, and the bytes arriving
 * at a pseudo-terminal, the view's motion state and the modal boxes show the result. The frame
 * takes its port from the stored profile, so a test stores the port before it creates the frame. A
 * connection comes up in the event loop and announces itself with three 0xBC bytes, which have to
 * be read before later bytes are compared. One group of fixtures shares a connected frame, the
 * other gives each test a frame whose connection fails at once. Anything that opens a modal box
 * needs a ModalWatcher beforehand, as the call blocks until the box is closed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "main_frame.h"
#include "modal_watcher.h"
#include "panel_app.h"
#include "profile_names.h"
#include "pty_port.h"
#include "ui_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Above the built-in device table, so no real device can answer there.
constexpr int kRobotPort = 200;

// Searches the actions added to the window itself, not the menus. The text has to match
// completely, with the ampersand and with the tab and shortcut behind it. The result is null when
// nothing matches.
QAction* FindAction(QWidget* frame, const QString& text) {
    for (QAction* action : frame->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The frame connects without blocking: the stops go out once its event loop ran the settle time.
bool WaitConnected(const CMainFrame& frame) {
    // qWaitFor keeps the event loop running, without which the connection would never finish
    // settling. Five seconds leave ample room for the one-second settle time.
    return QTest::qWaitFor([&] { return frame.Session().State() == LinkState::Connected; }, 5000);
}

// An ASSERT leaves only the function it stands in: when the window does not become active, the
// failure is recorded here but the calling test goes on.
void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// One frame connected to a pty for the whole suite: every connection costs the robot's
// one-second settle time.
class ConnectedFrameTest : public ::testing::Test {
protected:
    // googletest calls this once for each suite that uses the fixture, so the suites derived from
    // it build a frame of their own and fill the same static members again.
    static void SetUpTestSuite() {
        s_dir = new PortsDir;
        s_pty = new PtyPort(*s_dir, kRobotPort);
        // The port has to be mapped and stored before the frame is created, because LoadFrame
        // connects to whatever the profile names.
        StoreProfilePort(kRobotPort);
        s_frame = new CMainFrame;
        s_loaded = s_frame->LoadFrame() && WaitConnected(*s_frame);
        // The first bytes are kept here for the test that checks them, since SetUp drains the line
        // before any test body runs.
        s_startBytes = s_pty->Read(3);
        // The frame only emits appAbout; without this connection the About action would open
        // nothing in these tests.
        QObject::connect(s_frame, &CMainFrame::appAbout,
                         qobject_cast<CPanelApp*>(QCoreApplication::instance()),
                         &CPanelApp::OnAppAbout);
    }
    static void TearDownTestSuite() {
        // Teardown runs against the order of creation: the frame lets go of the line before the
        // terminal closes, and the directory goes last.
        delete s_frame;
        delete s_pty;
        delete s_dir;
    }

    void SetUp() override {
        // A failed connection ends each test here, before it could wait for bytes that never come.
        ASSERT_TRUE(s_loaded);
        Activate(*s_frame);
        // Throws away what an earlier test left on the line. The motion state is not reset, so a
        // test that depends on it sets it first.
        s_pty->Drain(20);
    }

    CMainFrame& frame() { return *s_frame; }
    CStatusView& view() { return s_frame->StatusView(); }
    PtyPort& pty() { return *s_pty; }

    static inline PortsDir* s_dir = nullptr;
    static inline PtyPort* s_pty = nullptr;
    static inline CMainFrame* s_frame = nullptr;
    static inline bool s_loaded = false;
    static inline Bytes s_startBytes;
};

TEST_F(ConnectedFrameTest, ConnectsWhileBeingCreatedAndStopsTheRobot) {
    // The three stops are the whole greeting; the view shows the robot as stopped although no key
    // was pressed.
    EXPECT_EQ(s_startBytes, (Bytes{0xBC, 0xBC, 0xBC}));
    EXPECT_EQ(view().GetMotionState(), STATE_STOPPED);
}

// Couples a key with the exact bytes expected on the line and the state the view shows afterwards.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Bytes bytes;
    MotionState state;
};

class KeyCommandTest : public ConnectedFrameTest, public ::testing::WithParamInterface<KeyCase> {};

// Counts the key presses that reach a widget itself.
class KeyPressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        presses += event->type() == QEvent::KeyPress ? 1 : 0;
        // Returning false lets the event travel on, so counting does not change what the view
        // receives.
        return false;
    }
};

TEST_P(KeyCommandTest, AKeyPressPutsItsCommandOnTheLineOnceAndShowsTheState) {
    KeyPressCounter counter;
    view().installEventFilter(&counter);
    QTest::keyClick(&view(), GetParam().key);
    view().removeEventFilter(&counter);
    // Drain collects everything that arrives, so a command sent twice would show up as twice the
    // bytes and fail the comparison.
    EXPECT_EQ(pty().Drain(50), GetParam().bytes);
    EXPECT_EQ(view().GetMotionState(), GetParam().state);
    // The frame only looks: the view still gets the key.
    EXPECT_EQ(counter.presses, 1);
}

// A key sent to the frame may be handed on to the view inside it. It must still produce one
// command, not one for each widget it passes.
TEST_P(KeyCommandTest, AKeyAddressedToTheFrameCountsOnce) {
    QTest::keyClick(&frame(), GetParam().key);
    EXPECT_EQ(pty().Drain(50), GetParam().bytes);
}

// The driving keys work the same with Control held, unlike with Alt, which belongs to the menus.
TEST_P(KeyCommandTest, ControlDoesNotChangeTheCommand) {
    QTest::keyClick(&view(), GetParam().key, Qt::ControlModifier);
    EXPECT_EQ(pty().Drain(50), GetParam().bytes);
}

// The order of the bytes counts: left begins with C5 and right with C1. Space sends the single
// byte BC where the arrows send four.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCommandTest,
    ::testing::Values(KeyCase{"up", Qt::Key_Up, {0xC1, 0x3F, 0xC5, 0x3F}, STATE_FORWARD},
                      KeyCase{"down", Qt::Key_Down, {0xC2, 0x3F, 0xC6, 0x3F}, STATE_BACKWARD},
                      KeyCase{"left", Qt::Key_Left, {0xC5, 0x1F, 0xC1, 0x00}, STATE_TURNING_LEFT},
                      KeyCase{
                          "right", Qt::Key_Right, {0xC1, 0x1F, 0xC5, 0x00}, STATE_TURNING_RIGHT},
                      KeyCase{"space", Qt::Key_Space, {0xBC}, STATE_STOPPED}),
    [](const auto& info) { return std::string(info.param.name); });

// The last argument of simulateEvent marks an automatic repeat. One real press and two repeats
// give three commands of four bytes, 12 in all. The release adds nothing, so letting go of the key
// does not stop the robot here.
TEST_F(ConnectedFrameTest, AHeldKeySendsAgainOnEveryRepeat) {
    QTest::simulateEvent(&view(), true, Qt::Key_Up, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(&view(), true, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(&view(), true, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(&view(), false, Qt::Key_Up, Qt::NoModifier, QString(), false);
    const Bytes forward{0xC1, 0x3F, 0xC5, 0x3F};
    Bytes expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), forward.begin(), forward.end());
    }
    EXPECT_EQ(pty().Drain(50), expected);
}

TEST_F(ConnectedFrameTest, AnUnlistedKeySendsNothingButShowsTheLinksState) {
    // Space brings the link into a known state, and its stop byte is drained so that it does not
    // count as an answer to the keys below.
    QTest::keyClick(&view(), Qt::Key_Space);
    pty().Drain(20);
    for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_A}) {
        // The view is set to a state the link is not in. Only if the key makes the frame copy the
        // link's state does the view return to STATE_STOPPED.
        view().SetMotionState(STATE_FORWARD);
        QTest::keyClick(&view(), key);
        EXPECT_TRUE(pty().Drain(50).empty());
        EXPECT_EQ(view().GetMotionState(), STATE_STOPPED);
    }
}

// The view is again given a state of its own, but here it must survive: a key held with Alt is not
// even a reason to refresh the view.
TEST_F(ConnectedFrameTest, KeysHeldWithAltSendNothingAndLeaveTheView) {
    view().SetMotionState(STATE_TURNING_LEFT);
    QTest::keyClick(&view(), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(&view(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(pty().Drain(50).empty());
    EXPECT_EQ(view().GetMotionState(), STATE_TURNING_LEFT);
}

TEST_F(ConnectedFrameTest, KeysTypedIntoTheAboutBoxNeverReachTheRobot) {
    ModalWatcher watcher([](QWidget* modal) {
        QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
        // The arrows come first, while the box is still open, and Space ends it. Had one of them
        // reached the frame, its bytes would be on the line afterwards.
        QTest::keyClick(focus, Qt::Key_Up);
        QTest::keyClick(focus, Qt::Key_Left);
        QTest::keyClick(focus, Qt::Key_Space);  // presses OK
    });
    FindAction(&frame(), QStringLiteral("&About..."))->trigger();
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("About TaviRobotControlPanel"));
    EXPECT_TRUE(pty().Drain(50).empty());
}

// The view is set to a wrong state so that the refresh can be seen. The callback reads it while
// the dialog is open, which proves that the refresh comes before the dialog and not after it.
// Escape then cancels, and the frame reconnects to the same port all the same.
TEST_F(ConnectedFrameTest, CtrlPRefreshesTheViewThenPortDialogKeysStayThereAndCancelReconnects) {
    view().SetMotionState(STATE_BACKWARD);
    // No motion state is expected to be -1, so a callback that never ran fails the comparison
    // below.
    int viewStateInDialog = -1;
    ModalWatcher watcher([&](QWidget* modal) {
        viewStateInDialog = view().GetMotionState();
        QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::keyClick(focus, Qt::Key_Up);
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    QTest::keyClick(&view(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("COM Ports"));
    EXPECT_EQ(viewStateInDialog, STATE_STOPPED);
    // Only the reconnection's three stops: nothing typed into the dialog.
    ASSERT_TRUE(WaitConnected(frame()));
    EXPECT_EQ(pty().Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    EXPECT_TRUE(pty().Drain(50).empty());
}

// Closing one popup can leave another active, such as the menu from which a submenu was opened, so
// the loop runs until none is left.
void ClosePopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

TEST_F(ConnectedFrameTest, F10IsTheSystemsMenuKeyItStopsTheRobotAndTheArrowAfterItDrivesNothing) {
    QTest::keyClick(&view(), Qt::Key_Down);
    // Reading exactly four bytes proves that the robot was driving and leaves the line empty, so
    // the next byte has to come from F10.
    ASSERT_EQ(pty().Read(4), (Bytes{0xC2, 0x3F, 0xC6, 0x3F}));
    QTest::keyClick(&view(), Qt::Key_F10);
    QAction* file = frame().menuBar()->actions().value(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(frame().menuBar()->activeAction(), file);
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr) << "the keyboard is with the menus";
    // Nobody is at the driving keys while the menus have the keyboard.
    EXPECT_EQ(pty().Read(1), (Bytes{0xBC}));
    EXPECT_EQ(view().GetMotionState(), STATE_STOPPED);

    // The arrows go to the open menu, as they would with a real keyboard. Up and Right are driving
    // keys in the view, but here they may send nothing.
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Right);
    EXPECT_TRUE(pty().Drain(50).empty()) << "arrows after F10 walk the menus";
    ClosePopups();
}

// The action gets the frame and must leave a menu open when it returns, as the test looks for the
// popup right after it.
struct MenuOpener {
    const char* name;
    std::function<void(CMainFrame&)> open;
};

// The index counts the titles in the menu bar: 0 is File and 1 is Help. The click lands in the
// middle of the title.
void ClickMenuTitle(CMainFrame& frame, int index) {
    QMenuBar* bar = frame.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      bar->actionGeometry(bar->actions().value(index)).center());
}

class MenuOpenedTest : public ConnectedFrameTest,
                       public ::testing::WithParamInterface<MenuOpener> {};

TEST_P(MenuOpenedTest, AMenuOpenedWhileDrivingStopsTheRobot) {
    QTest::keyClick(&view(), Qt::Key_Up);
    ASSERT_EQ(pty().Read(4), (Bytes{0xC1, 0x3F, 0xC5, 0x3F}));
    GetParam().open(frame());
    EXPECT_NE(QApplication::activePopupWidget(), nullptr) << "no menu opened";
    // One stop is expected when the menu opens. The empty line after ClosePopups shows that
    // closing it sends neither a second stop nor the old command again.
    EXPECT_EQ(pty().Read(1), (Bytes{0xBC}));
    EXPECT_EQ(view().GetMotionState(), STATE_STOPPED);
    ClosePopups();
    EXPECT_TRUE(pty().Drain(50).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Openers, MenuOpenedTest,
    ::testing::Values(MenuOpener{"file_clicked", [](CMainFrame& f) { ClickMenuTitle(f, 0); }},
                      MenuOpener{"help_clicked", [](CMainFrame& f) { ClickMenuTitle(f, 1); }},
                      MenuOpener{"alt_f",
                                 [](CMainFrame& f) {
                                     // The shortcut is typed into the view, which has the focus in
                                     // normal use, so the key has to find its way to the menu bar
                                     // from there.
                                     QTest::keyClick(&f.StatusView(), Qt::Key_F, Qt::AltModifier);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the line through the whole change: four bytes for forward, one stop when the dialog
// opens, then three stops once the new connection has settled. Reading each group by its length
// keeps one stop from being mistaken for another.
TEST_F(ConnectedFrameTest, ReconnectingShowsTheStoppedRobotOnceTheStopsWentOut) {
    QTest::keyClick(&view(), Qt::Key_Up);
    ASSERT_EQ(pty().Read(4), (Bytes{0xC1, 0x3F, 0xC5, 0x3F}));
    ModalWatcher watcher;  // cancels the port dialog
    FindAction(&frame(), QStringLiteral("Select COM &Port...\tCtrl+P"))->trigger();
    ASSERT_EQ(watcher.seen().size(), 1u);
    // The dialog took the keyboard while the robot moved: it was stopped then.
    EXPECT_EQ(pty().Read(1), (Bytes{0xBC}));
    // Settling: the strip says so rather than showing a motion.
    EXPECT_EQ(view().StripText(), QStringLiteral("CONNECTING..."));
    ASSERT_TRUE(WaitConnected(frame()));
    EXPECT_EQ(pty().Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    EXPECT_EQ(view().GetMotionState(), STATE_STOPPED);
    EXPECT_EQ(view().StripText(), QStringLiteral("STOPPED"));
}

// These tests create their own frame and clear the profile, because they change the stored port
// and the connection for good.
TEST(PortChangeTest, AChosenPortThatCannotBeOpenedIsReportedAndTheOldOneStaysClosed) {
    ClearProfile();
    PortsDir dir;
    PtyPort oldPort(dir, 212);
    PtyPort gonePort(dir, 213);
    StoreProfilePort(212);
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    ASSERT_TRUE(WaitConnected(frame));
    ASSERT_EQ(oldPort.Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    Activate(frame);

    // What the profile holds while the reconnection reports its failure: the choice is stored
    // before the panel tries the new port, so a reconnection that hangs or crashes loses nothing.
    QVariant storedDuringReconnection;
    // Two boxes come up in turn and both end up in this callback. The port dialog is known by its
    // list; a box without one is the failure message, and at that moment the profile is read.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>();
        if (list == nullptr) {
            storedDuringReconnection = StoredProfilePort();
            ModalWatcher::Close(modal);  // the failure message
            return;
        }
        list->setCurrentItem(
            list->findItems(QStringLiteral("COM213:"), Qt::MatchStartsWith).value(0));
        // The row was listed when the dialog opened, so it can still be chosen although its device
        // is gone. Unmapping it only now is what makes the opening fail after an accepted choice.
        dir.Unmap(213);  // unplugged while the dialog was open
        FindButton(modal, QStringLiteral("OK"))->click();
    });
    FindAction(&frame, QStringLiteral("Select COM &Port...\tCtrl+P"))->trigger();
    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_EQ(watcher.seen()[1].title, QStringLiteral("TaviRobotControlPanel"));
    EXPECT_EQ(watcher.seen()[1].text, QStringLiteral("Cannot open COM port [COM213]"));
    EXPECT_EQ(watcher.seen()[1].icon, QMessageBox::Warning);
    // Read once while the message was open and once afterwards: the new choice is stored even
    // though the port failed, and the failure does not put 212 back.
    EXPECT_EQ(storedDuringReconnection, QVariant(QStringLiteral("213")));
    EXPECT_EQ(StoredProfilePort(), QVariant(QStringLiteral("213")));

    // Not connected any more: keys reach neither port.
    QTest::keyClick(&frame.StatusView(), Qt::Key_Up);
    EXPECT_TRUE(oldPort.Drain(50).empty());
    EXPECT_TRUE(gonePort.Drain(50).empty());
    // The Up key was pressed, yet with no connection there is no motion to show.
    EXPECT_EQ(frame.StatusView().GetMotionState(), STATE_STOPPED);
}

// The counterpart of the failing change: port 211 is present, so the frame saves it and connects
// there. The old port gets no byte on the way, neither a stop on leaving nor a late command.
TEST(PortChangeTest, OkOnAnotherPortSavesItAndMovesTheRobotThereWithoutStoppingTheOld) {
    ClearProfile();
    PortsDir dir;
    PtyPort oldPort(dir, 210);
    PtyPort newPort(dir, 211);
    StoreProfilePort(210);
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    ASSERT_TRUE(WaitConnected(frame));
    ASSERT_EQ(oldPort.Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    Activate(frame);

    ModalWatcher watcher([](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>();
        const QList<QListWidgetItem*> items =
            list->findItems(QStringLiteral("COM211:"), Qt::MatchStartsWith);
        ASSERT_EQ(items.size(), 1);
        list->setCurrentItem(items.front());
        FindButton(modal, QStringLiteral("OK"))->click();
    });
    FindAction(&frame, QStringLiteral("Select COM &Port...\tCtrl+P"))->trigger();
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(StoredProfilePort(), QVariant(QStringLiteral("211")));
    ASSERT_TRUE(WaitConnected(frame));
    EXPECT_EQ(newPort.Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
    // Checked before and after a key press, so that neither the change itself nor a later command
    // can reach the old line unnoticed.
    EXPECT_TRUE(oldPort.Drain(50).empty());

    QTest::keyClick(&frame.StatusView(), Qt::Key_Left);
    EXPECT_EQ(newPort.Drain(50), (Bytes{0xC5, 0x1F, 0xC1, 0x00}));
    EXPECT_TRUE(oldPort.Drain(50).empty());
}

// Frames whose connection fails at once, for the behaviour that needs no robot.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing comes first, so that preferences left by an earlier test cannot influence the
        // frame. Port 0 lies outside 1 to 255 and fails without any device.
        ClearProfile();
        StoreProfilePort(0);
    }

    // Creates the frame and shows it; the failure message comes up over it and is closed.
    std::unique_ptr<CMainFrame> Load(std::vector<ModalWatcher::Seen>* seen = nullptr) {
        auto frame = std::make_unique<CMainFrame>();
        bool overTheShownFrame = false;
        // The watcher is set up before LoadFrame so that a message coming too early would be
        // caught as well. The callback notes whether the frame was visible and is the parent of
        // the box, then closes it.
        ModalWatcher watcher([&](QWidget* modal) {
            overTheShownFrame = frame->isVisible() && modal->parentWidget() == frame.get();
            ModalWatcher::Close(modal);
        });
        // LoadFrame succeeds although the port does not open: a failed connection is reported but
        // does not keep the window from being created.
        EXPECT_TRUE(frame->LoadFrame());
        EXPECT_TRUE(watcher.seen().empty()) << "a message before the window was shown";
        frame->show();
        // The message comes from the event loop after show(), so the test has to wait for it, for
        // at most five seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.seen().empty(); }, 5000));
        EXPECT_TRUE(overTheShownFrame);
        // The watcher ends with this function, so a caller that wants to look at the messages gets
        // a copy.
        if (seen != nullptr) {
            *seen = watcher.seen();
        }
        return frame;
    }
};

class BadPortTest : public FrameTest, public ::testing::WithParamInterface<int> {};

TEST_P(BadPortTest, ReportsThePortNumberAndOpensTheWindowAllTheSame) {
    // Replaces the 0 stored by SetUp before Load creates the frame that reads it.
    StoreProfilePort(GetParam());
    std::vector<ModalWatcher::Seen> seen;
    auto frame = Load(&seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("TaviRobotControlPanel"));
    EXPECT_EQ(seen[0].text, QStringLiteral("Cannot open COM port [COM%1]").arg(GetParam()));
    EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(seen[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(seen[0].informativeText.contains(QStringLiteral("1 to 255")));
    Activate(*frame);
    EXPECT_TRUE(frame->isVisible());
}

// Takes a value just below the range, one above it and a negative one. The minus sign may not
// stand in a test name, so the number goes through case_name::Number.
INSTANTIATE_TEST_SUITE_P(Ports, BadPortTest, ::testing::Values(0, 300, -1),
                         [](const auto& info) { return "Port" + case_name::Number(info.param); });

// The number 201 is valid and mapped, but to a path that does not exist. The details therefore
// speak of the device and not of the allowed range.
TEST_F(FrameTest, AMissingDeviceIsNamedInTheMessage) {
    PortsDir dir;
    dir.Map(201, "/nonexistent/robot-tty");
    StoreProfilePort(201);
    std::vector<ModalWatcher::Seen> seen;
    auto frame = Load(&seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Cannot open COM port [COM201]"));
    EXPECT_TRUE(seen[0].informativeText.contains(QStringLiteral("/nonexistent/robot-tty")))
        << seen[0].informativeText.toStdString();
    EXPECT_TRUE(seen[0].informativeText.contains(QStringLiteral("does not exist")))
        << seen[0].informativeText.toStdString();
}

TEST_F(FrameTest, IsAFixedWindowOf400By300WithTheTitleAndMenu) {
    auto frame = Load();
    Activate(*frame);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tavi Robot Control Panel"));
    // The whole window, the frame the platform reports included, is 400 by 300.
    EXPECT_EQ(frame->frameGeometry().size(), QSize(400, 300));
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_EQ(frame->centralWidget(), &frame->StatusView());
    // The view and the menu bar fill what the frame leaves inside.
    EXPECT_EQ(frame->StatusView().height() + frame->menuBar()->height(), frame->height());
    EXPECT_EQ(frame->StatusView().width(), frame->width());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Keys are addressed to the view whenever the frame has the focus.
    EXPECT_EQ(QApplication::focusWidget(), &frame->StatusView());

    const QList<QAction*> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Help"));
    const QList<QAction*> file = menus[0]->menu()->actions();
    // The count includes the separator, which is why Exit is at index 4.
    ASSERT_EQ(file.size(), 5);
    EXPECT_EQ(file[0]->text(), QStringLiteral("Select COM &Port...\tCtrl+P"));
    EXPECT_EQ(file[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(file[1]->text(), QStringLiteral("&Hold Keys to Drive"));
    EXPECT_TRUE(file[1]->isCheckable());
    EXPECT_FALSE(file[1]->isChecked());
    EXPECT_EQ(file[2]->text(), QStringLiteral("Use &Gamepad"));
    EXPECT_TRUE(file[2]->isCheckable());
    EXPECT_TRUE(file[2]->isChecked());
    EXPECT_TRUE(file[3]->isSeparator());
    EXPECT_EQ(file[4]->text(), QStringLiteral("E&xit\tAlt+F4"));
    const QList<QAction*> help = menus[1]->menu()->actions();
    ASSERT_EQ(help.size(), 2);
    EXPECT_EQ(help[0]->text(), QStringLiteral("Open Web Page"));
    EXPECT_EQ(help[1]->text(), QStringLiteral("&About..."));
}

// QDesktopServices calls its handler by the name of a slot, so the class needs Q_OBJECT and open()
// has to be a slot. That is also why the moc output is included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TEST_F(FrameTest, OpenWebPageHandsTheManualThatShipsWithThePanelToTheDesktop) {
    auto frame = Load();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    std::vector<ModalWatcher::Seen> seen;
    {
        // The watcher lives only while the action runs, and what it saw is copied out for the
        // check that no message came up.
        ModalWatcher watcher;
        FindAction(frame.get(), QStringLiteral("Open Web Page"))->trigger();
        seen = watcher.seen();
    }
    // The handler is removed before the first ASSERT that could leave the test; otherwise a later
    // test would hand its page to a catcher that no longer exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(catcher.urls.size(), 1);
    ASSERT_TRUE(catcher.urls[0].isLocalFile());
    // Opening the file proves that the link leads to a manual that is really there, not just to a
    // well-formed path.
    QFile manual(catcher.urls[0].toLocalFile());
    EXPECT_EQ(QFileInfo(manual).fileName(), QStringLiteral("manual.html"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    EXPECT_TRUE(manual.readAll().contains("<title>Tavi Robot Control Panel"));
}

TEST_F(FrameTest, APageTheDesktopCannotOpenIsReportedInAMessageBox) {
    auto frame = Load();
    // No handler: the offscreen platform has no browser to hand the page to.
    ModalWatcher watcher;
    FindAction(frame.get(), QStringLiteral("Open Web Page"))->trigger();
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("TaviRobotControlPanel"));
    EXPECT_EQ(watcher.seen()[0].text, QStringLiteral("The web page could not be opened."));
    EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(watcher.seen()[0].informativeText.endsWith(QStringLiteral("manual.html")));
}

// The action gets the frame and closes it in its own way; the test then expects the same result
// from each.
struct CloseRoute {
    const char* name;
    std::function<void(CMainFrame&)> close;
};

class CloseTest : public FrameTest, public ::testing::WithParamInterface<CloseRoute> {};

TEST_P(CloseTest, ClosingSavesThePreferenceFirst) {
    StoreProfilePort(7);  // the frame loads 7 and connects nowhere
    auto frame = Load();
    Activate(*frame);
    // The profile is overwritten with a text the frame never had. Finding 7 there again proves
    // that closing wrote the frame's own value and did not merely leave the first one alone.
    StoreProfilePort(QStringLiteral("changed behind the panel's back"));
    GetParam().close(*frame);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(StoredProfilePort(), QVariant(QStringLiteral("7")));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, CloseTest,
    ::testing::Values(CloseRoute{"close_box", [](CMainFrame& f) { f.close(); }},
                      CloseRoute{"file_exit",
                                 [](CMainFrame& f) {
                                     FindAction(&f, QStringLiteral("E&xit\tAlt+F4"))->trigger();
                                 }},
                      CloseRoute{"alt_f4",
                                 [](CMainFrame& f) {
                                     QTest::keyClick(&f.StatusView(), Qt::Key_F4, Qt::AltModifier);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the real start of the program instead of building the frame in the test. InitInstance has
// to return before the failure message appears, as the message waits for the event loop.
TEST_F(FrameTest, InitInstanceShowsTheFrameWithItsIconAndWiresTheAboutBox) {
    auto* app = qobject_cast<CPanelApp*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    {
        // The failure is reported once the frame is on screen, with its view, over it.
        bool overTheShownFrame = false;
        ModalWatcher watcher([&](QWidget* modal) {
            CMainFrame* shown = app->MainFrame();
            // The null check comes first because the box could appear before the application has a
            // frame; that would then count as a failure and not crash.
            overTheShownFrame = shown != nullptr && shown->isVisible() &&
                                shown->centralWidget() == &shown->StatusView() &&
                                modal->parentWidget() == shown;
            ModalWatcher::Close(modal);
        });
        ASSERT_TRUE(app->InitInstance());
        EXPECT_TRUE(watcher.seen().empty()) << "a message before the window was shown";
        // port 0 cannot be opened
        EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.seen().empty(); }, 5000));
        EXPECT_EQ(watcher.seen().size(), 1u);
        EXPECT_TRUE(overTheShownFrame);
    }
    // A QPointer turns null when its object is deleted, which lets the end of the test see the
    // deletion without touching a dead frame.
    QPointer<CMainFrame> frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->windowIcon().isNull());
    EXPECT_EQ(QCoreApplication::organizationName(), QString::fromLatin1(kRegistryKey));
    {
        // A fresh watcher starts with an empty record, so the failure message closed earlier does
        // not count here.
        ModalWatcher watcher;
        FindAction(frame, QStringLiteral("&About..."))->trigger();
        ASSERT_EQ(watcher.seen().size(), 1u);
        EXPECT_EQ(watcher.seen()[0].className, QStringLiteral("CAboutDlg"));
    }
    frame->close();
    // Closing only schedules the deletion, and nothing runs the event loop at this point, so the
    // posted deletions are carried out by hand. Without this the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(StoredProfilePort(), QVariant(QStringLiteral("0")));
}

}  // namespace

#include "main_frame_test.moc"
