// The gamepad in the real main frame, connected to a pty: an SDL virtual pad stands in for a real
// one. A virtual pad has no device node to wake the panel, so each test pumps the pad source
// itself where a real pad's input device would.

#include <gtest/gtest.h>

#include <SDL.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include <memory>
#include <vector>

#include "main_frame.h"
#include "panel_texts.h"
#include "profile_names.h"
#include "pty_port.h"
#include "ui_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Above the built-in device table, so no real device can answer there.
constexpr int kPadRobotPort = 220;
// The Up and Left keys send these same four-byte sequences in panel_link_test.cpp.
const Bytes kForward{0xC1, 0x3F, 0xC5, 0x3F};
const Bytes kTurnLeft{0xC5, 0x1F, 0xC1, 0x00};
const Bytes kStop{0xBC};

// A pad that SDL maps as a game controller, with the common layout's axes and buttons.
class VirtualPad {
public:
    // A failed attach or open leaves m_joystick null, so check Attached() before calling Axis() or
    // Button().
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        m_joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    }
    ~VirtualPad() { Detach(); }

    bool Attached() const { return m_joystick != nullptr; }
    // The value reaches SDL's joystick state only at its next update, so a Pump() has to follow;
    // the same goes for Button().
    void Axis(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
    }
    void Button(SDL_GameControllerButton button, bool pressed) {
        SDL_JoystickSetVirtualButton(m_joystick, button, pressed ? 1 : 0);
    }
    // SDL detaches by device index, which can shift as devices come and go, so the lasting
    // instance id is read before closing and then searched for. A second call, such as the
    // destructor's after a test has unplugged the pad, returns at once.
    void Detach() {
        if (m_joystick == nullptr) {
            return;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                SDL_JoystickDetachVirtual(index);
                return;
            }
        }
    }

private:
    SDL_Joystick* m_joystick = nullptr;
};

// A failed ASSERT_TRUE returns from this helper only; the calling test goes on with the failure
// recorded.
void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Looks only in the menu bar's first menu and compares the whole text, any mnemonic ampersand
// included; null when nothing matches.
QAction* FileAction(CMainFrame& frame, const char* text) {
    for (QAction* action : frame.menuBar()->actions().value(0)->menu()->actions()) {
        if (action->text() == QString::fromLatin1(text)) {
            return action;
        }
    }
    return nullptr;
}

class PadFrameTest : public ::testing::Test {
protected:
    // The port goes into the profile before the frame is built, so that the frame connects to the
    // pty.
    void SetUp() override {
        ClearProfile();
        StoreProfilePort(kPadRobotPort);
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->PadSource().Available());
        ASSERT_TRUE(m_frame->LoadFrame());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_frame->Session().State() == LinkState::Connected; }, 5000));
        // Takes the stops sent on connecting off the pty, so that each test's first read starts
        // with bytes it caused itself.
        ASSERT_EQ(m_pty.Read(3), (Bytes{0xBC, 0xBC, 0xBC}));
        Activate(*m_frame);
        // SDL's controller support starts with the frame's pad source.
        m_pad = std::make_unique<VirtualPad>();
        ASSERT_TRUE(m_pad->Attached()) << SDL_GetError();
        // Lets the pad source find the new pad while the stick is still centred.
        Pump();
    }

    void Pump() { m_frame->PadSource().Pump(); }
    // Sets both axes before the one pump, so the source never acts on a half-made move such as the
    // new x with the old y.
    void Stick(Sint16 x, Sint16 y) {
        m_pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, x);
        m_pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, y);
        Pump();
    }

    // Destroyed in reverse order: the pad detaches while the frame and its pad source still exist,
    // and the pty outlives the frame that writes to it.
    PortsDir m_dir;
    PtyPort m_pty{m_dir, kPadRobotPort};
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<VirtualPad> m_pad;
};

TEST_F(PadFrameTest, ThePadDrivesWithTheKeysBytesAndTheFootLineNamesIt) {
    EXPECT_NE(m_frame->Session().LinkLineText().find("Gamepad: Test Pad."), std::string::npos)
        << m_frame->Session().LinkLineText();
    // SDL's y grows as the stick is pulled back: -32768 is pushed fully forward.
    Stick(0, -32768);
    EXPECT_EQ(m_pty.Read(4), kForward);
    // About 61% of full travel (20000 of 32768) with y back at centre, enough to count as a left
    // turn.
    Stick(-20000, 0);
    EXPECT_EQ(m_pty.Read(4), kTurnLeft);
    Stick(0, 0);
    EXPECT_EQ(m_pty.Read(1), kStop);
    EXPECT_EQ(m_frame->StatusView().GetMotionState(), STATE_STOPPED);
}

TEST_F(PadFrameTest, TheSouthButtonStopsAndAPadUnpluggedWhileDrivingStops) {
    Stick(0, -32768);
    ASSERT_EQ(m_pty.Read(4), kForward);
    // The stick stays fully forward, so the stop shows that the button outranks it.
    m_pad->Button(SDL_CONTROLLER_BUTTON_A, true);
    Pump();
    EXPECT_EQ(m_pty.Read(1), kStop);
    // Let go of the button with the stick still forward: it drives again.
    m_pad->Button(SDL_CONTROLLER_BUTTON_A, false);
    Pump();
    ASSERT_EQ(m_pty.Read(4), kForward);
    // Unplugged with the stick still forward: no centred position is ever reported, so the stop
    // has to come from the pad's loss.
    m_pad->Detach();
    Pump();
    EXPECT_EQ(m_pty.Read(1), kStop);
    EXPECT_EQ(m_frame->Session().LinkLineText().find("Gamepad"), std::string::npos);
}

TEST_F(PadFrameTest, ThePadSendsNothingWhileAnotherWindowHasTheKeyboard) {
    QWidget other;
    // The robot is standing still, so the change of window sends no stop that would upset the
    // empty drain below.
    Activate(other);
    Stick(-20000, 0);
    EXPECT_TRUE(m_pty.Drain(100).empty());
    Activate(*m_frame);
    // Still held from before: only a change drives.
    Pump();
    EXPECT_TRUE(m_pty.Drain(100).empty());
    Stick(0, -32768);
    EXPECT_EQ(m_pty.Read(4), kForward);
}

TEST_F(PadFrameTest, AMenuThatClosesGivesThePadBack) {
    QMenu* file = m_frame->menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    // Unlike exec(), popup() returns at once, which lets the test itself close the menu.
    file->popup(m_frame->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
    file->close();
    Stick(0, -32768);
    EXPECT_EQ(m_pty.Read(4), kForward);
}

TEST_F(PadFrameTest, EscBackOntoTheMenuBarKeepsThePadOut) {
    QMenuBar* bar = m_frame->menuBar();
    QAction* fileTitle = bar->actions().value(0);
    ASSERT_NE(fileTitle, nullptr);
    // Opened by a click on its title, not by popup(), so that Escape closes the menu but leaves
    // the menu bar active with the title selected.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileTitle).center());
    QMenu* file = fileTitle->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }, 2000));
    Stick(0, -32768);
    EXPECT_TRUE(m_pty.Drain(100).empty());
}

TEST_F(PadFrameTest, UseGamepadOffLetsGoSendsNothingAndIsSaved) {
    QAction* useGamepad = FileAction(*m_frame, kUseGamepadItem);
    ASSERT_NE(useGamepad, nullptr);
    EXPECT_TRUE(useGamepad->isCheckable());
    EXPECT_TRUE(useGamepad->isChecked()) << "on by default";
    Stick(0, -32768);
    ASSERT_EQ(m_pty.Read(4), kForward);

    // Switched off in mid-drive, which must send a stop without waiting for the stick to move.
    useGamepad->trigger();
    EXPECT_EQ(m_pty.Read(1), kStop);
    Stick(-20000, 0);
    EXPECT_TRUE(m_pty.Drain(100).empty());
    EXPECT_EQ(m_frame->Session().LinkLineText().find("Gamepad"), std::string::npos);
    const QString key = QStringLiteral("%1/%2").arg(QLatin1String(kSettingsSection),
                                                    QLatin1String(kUseGamepadEntry));
    // A new QSettings reads the stored profile, and INI values come back as strings, hence "0" and
    // not false.
    EXPECT_EQ(QSettings(ProfilePath(), QSettings::IniFormat).value(key), QVariant("0"));

    // The stick is still held left from the move that was ignored; pushing it forward is a change,
    // so it drives.
    useGamepad->trigger();
    Stick(0, -32768);
    EXPECT_EQ(m_pty.Read(4), kForward);
    EXPECT_EQ(QSettings(ProfilePath(), QSettings::IniFormat).value(key), QVariant("1"));
}

}  // namespace
