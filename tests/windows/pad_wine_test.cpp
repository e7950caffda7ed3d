// The gamepad in the real Windows main frame, its states fed by a fake in place of XInput. The
// Linux side of scripts/test-windows holds the other end of the robot's port and checks every
// byte the panel writes: the sequence below, in order.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "main_frame.h"
#include "pad_source.h"
#include "panel_resource_ids.h"
#include "profile_names.h"
#include "registry_profile.h"
#include "test_ports.h"

namespace {

// What the fake pad shows; the test changes it while the frame runs.
struct FakePad {
    bool connected = false;
    PadState state;
    int reads = 0;  // reads of the slot the pad is in
};

class FakeStateSource : public PadStateSource {
public:
    explicit FakeStateSource(FakePad& pad) : m_pad(pad) {}
    bool Read(int slot, PadState& state) override {
        // The pad sits in the second slot: the first is looked at and found empty.
        if (slot != 1) {
            return false;
        }
        ++m_pad.reads;
        state = m_pad.state;
        return m_pad.connected;
    }

private:
    FakePad& m_pad;
};

// Runs the frame's messages until done() or a hang guard.
template <typename Done>
bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

void PumpFor(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
}

class PadInFrame : public ::testing::Test {
protected:
    // The frame has read the pad's new state at least once.
    bool SetState(const PadState& state) {
        m_pad.state = state;
        const int before = m_pad.reads;
        return PumpUntil([&] { return m_pad.reads >= before + 2; });
    }
    bool MotionIs(MotionState state) {
        return PumpUntil([&] { return m_frame->Session().ShownMotionState() == state; });
    }
    void Activate(HWND window) {
        SetForegroundWindow(window);
        SetActiveWindow(window);
        ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == window; }));
    }

    FakePad m_pad;
    std::unique_ptr<CMainFrame> m_frame;
};

PadState Stick(int x, int y) {
    PadState state;
    state.stickX = x;
    state.stickY = y;
    return state;
}

TEST_F(PadInFrame, DrivesStopsAndLetsGoUnderTheSameRulesAsTheKeys) {
    const int port = PortFromEnvironment("COMMS_TEST_ROBOT_PORT");
    ASSERT_NE(port, 0) << "COMMS_TEST_ROBOT_PORT must name the robot's COM number";
    const CRegistryProfile profile(kRegistryKey, kAppName);
    profile.WriteInt(kSettingsSection, kCommPortEntry, port);
    RegDeleteKeyValueA(HKEY_CURRENT_USER,
                       "Software\\Local AppWizard-Generated Applications\\"
                       "TaviRobotControlPanel\\Settings",
                       kUseGamepadEntry);

    m_frame = std::make_unique<CMainFrame>(nullptr, std::make_unique<FakeStateSource>(m_pad));
    ASSERT_TRUE(m_frame->LoadFrame(GetModuleHandleA(nullptr)));
    const HWND frame = m_frame->GetSafeHwnd();
    ShowWindow(frame, SW_SHOW);
    Activate(frame);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->Session().State() == LinkState::Connected; }));
    // Bytes: three stops.

    m_pad.connected = true;
    ASSERT_TRUE(SetState(Stick(0, 32767)));
    EXPECT_NE(m_frame->Session().LinkLineText().find("Gamepad: XInput controller 2."),
              std::string::npos)
        << m_frame->Session().LinkLineText();
    ASSERT_TRUE(MotionIs(STATE_FORWARD));  // forward

    PadState south = Stick(0, 32767);
    south.south = true;
    ASSERT_TRUE(SetState(south));
    ASSERT_TRUE(MotionIs(STATE_STOPPED));  // stop
    ASSERT_TRUE(SetState(Stick(0, 32767)));
    ASSERT_TRUE(MotionIs(STATE_FORWARD));  // forward: the stick is still pushed

    m_pad.connected = false;
    ASSERT_TRUE(MotionIs(STATE_STOPPED));  // stop: unplugged while driving
    EXPECT_EQ(m_frame->Session().LinkLineText().find("Gamepad"), std::string::npos);

    // While another window has the keyboard the pad is not even read.
    m_pad.state = PadState();
    m_pad.connected = true;
    ASSERT_TRUE(PumpUntil([&] {
        return !m_frame->Session().LinkLineText().empty() &&
               m_frame->Session().LinkLineText().find("Gamepad") != std::string::npos;
    }));
    const HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                       100, 100, nullptr, nullptr, nullptr, nullptr);
    Activate(other);
    m_pad.state = Stick(-32768, 0);
    const int readsWhileAway = m_pad.reads;
    PumpFor(200);
    EXPECT_EQ(m_pad.reads, readsWhileAway);
    Activate(frame);
    DestroyWindow(other);
    // Pushed while away: it drives only once it changes.
    ASSERT_TRUE(SetState(Stick(-32768, 0)));
    ASSERT_TRUE(SetState(PadState()));
    ASSERT_TRUE(SetState(Stick(0, 32767)));
    ASSERT_TRUE(MotionIs(STATE_FORWARD));  // forward

    // Use Gamepad off lets go, is saved, and the pad sends nothing.
    SendMessageA(frame, WM_COMMAND, ID_USE_GAMEPAD, 0);
    ASSERT_TRUE(MotionIs(STATE_STOPPED));  // stop
    EXPECT_EQ(GetMenuState(GetMenu(frame), ID_USE_GAMEPAD, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(profile.ReadInt(kSettingsSection, kUseGamepadEntry, -1), 0);
    m_pad.state = Stick(32767, 0);
    PumpFor(200);
    SendMessageA(frame, WM_COMMAND, ID_USE_GAMEPAD, 0);
    EXPECT_NE(GetMenuState(GetMenu(frame), ID_USE_GAMEPAD, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(profile.ReadInt(kSettingsSection, kUseGamepadEntry, -1), 1);
    ASSERT_TRUE(SetState(Stick(0, 32767)));
    ASSERT_TRUE(MotionIs(STATE_FORWARD));  // forward

    // Closing stops.
    SendMessageA(frame, WM_CLOSE, 0, 0);
    // The port stays open until the driver has read the line: closing it purges what a pty has
    // not yet passed on.
    std::string verdict;
    std::getline(std::cin, verdict);
    EXPECT_EQ(verdict, "bytes ok") << "the driver's verdict on the bytes it read";
}

}  // namespace
