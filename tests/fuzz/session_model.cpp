/*
 * Plays a byte string as keyboard, gamepad, timer and device events to a real CPanelSession and
 * keeps the first promise it breaks. The first byte sets the configuration, and Harness turns each
 * later byte into calls on the session. The session answers by calling ModelLine, which remembers
 * what actually reached the robot. After each event except closing, the harness first collects the
 * timers the session asked for and then compares the session with the robot. Harness and ModelLine
 * report into the same violation text, and a run ends at the first one or when the session is
 * closed.
 */
#include "session_model.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "panel_session.h"

namespace {

constexpr int kRobotPort = 3;  // where the robot's device appears
constexpr int kEmptyPort = 4;  // a port with nothing behind it
// A robot that has received no command counts as stopped.
constexpr int kNothingYet = -1;
// Watch ticks that a present, free and working device may take to be connected again: one to
// open it, one for the settle, and one spare for a look that found the old device.
constexpr int kReconnectTicks = 3;

// The order matters to the byte encoding: an argument of 0 to 15 is taken modulo 6, so the four
// arrows come up three times each and the last two keys twice.
constexpr PanelKey kKeys[] = {PanelKey::Up,    PanelKey::Down,  PanelKey::Left,
                              PanelKey::Right, PanelKey::Space, PanelKey::Other};

bool Drives(PanelKey key) {
    return key == PanelKey::Up || key == PanelKey::Down || key == PanelKey::Left ||
           key == PanelKey::Right;
}

// The table is indexed by the enum's value, so its order has to follow that of PanelKey.
const char* KeyName(PanelKey key) {
    static constexpr const char* kNames[] = {"Up", "Down", "Left", "Right", "Space", "Other"};
    return kNames[static_cast<int>(key)];
}

// The robot, its device behind the robot's port, and a line to it that behaves as the robot
// link does: a write that fails closes the port.
class ModelLine : public PanelLine {
public:
    // The robot: the last command that reached it, and how many stops did.
    int robotLast = kNothingYet;
    int stopsReceived = 0;
    int received = 0;
    // The device.
    bool present = true;
    // Plugging in raises this number, which is how a line opened to the earlier device is known to
    // be dead.
    int deviceId = 1;
    bool busy = false;        // another program holds it
    bool writesFail = false;  // the line stalls or breaks
    // Not owned. It has to be set before the session first connects, because the write methods ask
    // it for its state.
    const CPanelSession* session = nullptr;
    std::string violation;

    // Whatever was held is closed first, so a refused open leaves no port behind. The device's
    // number is remembered to notice a later swap.
    int Open(int comPort) override {
        Close();
        if (comPort != kRobotPort || !present || busy) {
            return LINK_OPEN_FAILED;
        }
        m_opened = true;
        m_openDevice = deviceId;
        return LINK_OK;
    }
    // Completes a connection that Open began: the line counts as connected only from here on, and
    // SendCommand is refused before it. All three stops must arrive; at the first failure Deliver
    // has already closed the port.
    int SendStops() override {
        if (!m_opened) {
            return LINK_NOT_CONNECTED;
        }
        if (session->State() != LinkState::Connecting) {
            Violate("stops written while not connecting");
        }
        m_opened = false;
        m_connected = true;
        for (int i = 0; i < 3; ++i) {
            if (!Deliver(STOP)) {
                return LINK_WRITE_FAILED;
            }
        }
        m_motion = STATE_STOPPED;
        return LINK_OK;
    }
    int SendCommand(int command) override {
        if (!m_connected) {
            return LINK_NOT_CONNECTED;
        }
        if (session->State() != LinkState::Connected) {
            Violate("a command written while not connected");
        }
        if (!Deliver(command)) {
            return LINK_WRITE_FAILED;
        }
        // The motion changes only after delivery, so a failed write leaves the state of the last
        // command that got through.
        m_motion = MotionStateFor(static_cast<MotionCommand>(command));
        return LINK_OK;
    }
    MotionState GetMotionState() const override { return m_motion; }
    // The motion state is left alone, so it still tells the last known motion after the line is
    // gone.
    void Close() override {
        m_opened = false;
        m_connected = false;
    }
    std::string DescribeOpenFailure(int, int) override { return "refused"; }
    std::string DevicePath(int comPort) override {
        return comPort == kRobotPort && present ? "/dev/model" : "";
    }
    std::string DeviceSignature(int comPort) override {
        return comPort == kRobotPort && present ? "dev-" + std::to_string(deviceId) : "";
    }

    bool HoldsPort() const { return m_opened || m_connected; }
    // A write would reach the robot now.
    bool Reaches() const {
        // Has the same conditions as Deliver, plus the connection, but can be asked without
        // writing anything.
        return m_connected && present && m_openDevice == deviceId && !writesFail;
    }
    // A present, free device that takes writes.
    bool Ready() const { return present && !busy && !writesFail; }
    // Later violations may only follow from the first, so they are dropped.
    void Violate(const std::string& what) {
        if (violation.empty()) {
            violation = what;
        }
    }

private:
    // A failed write closes the line and leaves robotLast as it was, since a robot that missed a
    // command carries on with the previous one. A line opened to device 1 also fails after a
    // replug has made it device 2, although a device is present.
    bool Deliver(int command) {
        if (!present || m_openDevice != deviceId || writesFail) {
            Close();
            return false;
        }
        robotLast = command;
        stopsReceived += command == STOP;
        ++received;
        return true;
    }

    // At most one of these two flags is set: Open sets the first, SendStops trades it for the
    // second, and Close clears both.
    bool m_opened = false;
    bool m_connected = false;
    int m_openDevice = 0;
    MotionState m_motion = STATE_STOPPED;
};

// A front-end with a keyboard in front of it: it hands the session what a toolkit would, and
// keeps the timers the session asks for.
class Harness {
public:
    explicit Harness(std::uint8_t config) {
        // This comes before Connect, during which the session may already write stops.
        m_line.session = &m_session;
        m_session.SetHoldToDrive((config & 1) != 0);
        m_unmarked = (config & 2) != 0;
        m_session.SetRepeatsMayBeUnmarked(m_unmarked);
        m_trace = std::string("config ") + std::to_string(config & 3) + ";";
        m_session.Connect(kRobotPort);
        // The first timer request has to be collected here, or the first tick would find no timer
        // to fire.
        FollowSession();
    }

    bool Closed() const { return m_closed; }
    std::string Violation() const {
        return m_line.violation.empty() ? std::string() : m_line.violation + " after:" + m_trace;
    }

    // The low four bits choose the event and the high four its argument: 0x30 is event 0 with
    // argument 3, a press of Right. State and received count are noted first, because the event
    // may change both.
    void Step(std::uint8_t byte) {
        const int arg = byte / 16;
        const PanelKey key = kKeys[arg % 6];
        const bool wasConnected = m_session.State() == LinkState::Connected;
        const int received = m_line.received;
        switch (byte % 16) {
            case 0:
                Press(key);
                break;
            case 1:
                ReleaseKey(key);
                break;
            case 2:
                Repeat(arg);
                break;
            case 3:
                Note("rtimer");
                // One request gives one firing; a new request made during the call is collected at
                // the end of the step.
                if (m_releaseArmed) {
                    m_releaseArmed = false;
                    m_session.OnReleaseTimer();
                }
                break;
            case 4:
                Tick();
                break;
            case 14:
                Pad(arg);
                break;
            case 15:
                if (arg < 8) {
                    Note(m_session.PadEnabled() ? "nopad" : "usepad");
                    m_session.SetPadEnabled(!m_session.PadEnabled());
                } else {
                    // Spare arguments become ticks here and under 13, which makes 39 of the 256
                    // byte values ticks and lets the reconnection advance often.
                    Tick();
                }
                break;
            case 13:
                // Closing ends the run: rarely, so that sequences grow long.
                if (arg != 0) {
                    Tick();
                    break;
                }
                Note("close");
                m_session.OnClosing();
                // The return below skips the general checks, so the stop is checked here.
                CheckStoppedIf(wasConnected, "closing");
                m_closed = true;
                return;
            case 5:
                // Another window, a menu or a dialog takes the keyboard.
                Note("blur");
                // Keys that are down stay in m_down. While the focus is away their releases are
                // recorded there but not passed on, so the session must stop the robot without
                // waiting for them.
                m_focused = false;
                m_session.OnFocusLost();
                CheckStoppedIf(wasConnected, "focus loss");
                break;
            case 6:
                Note("focus");
                m_focused = true;
                m_session.OnFocusGained();
                break;
            case 7:
                Note("unplug");
                // The session is not told; it can learn of the loss only from a failed write or
                // from its own look at the device.
                m_line.present = false;
                DeviceChanged();
                break;
            case 8:
                Note("plug");
                m_line.present = true;
                // The number rises even when a device was already present, which models a swap
                // between two looks: the path is the same but the open line is dead.
                ++m_line.deviceId;
                DeviceChanged();
                break;
            case 9:
                m_line.writesFail = !m_line.writesFail;
                Note(m_line.writesFail ? "fail" : "heal");
                DeviceChanged();
                break;
            case 10:
                m_line.busy = !m_line.busy;
                Note(m_line.busy ? "busy" : "free");
                DeviceChanged();
                break;
            case 11:
                Note(m_session.HoldToDrive() ? "loose" : "hold");
                // Turning hold-to-drive on while the robot drives with nothing held must stop it
                // at once, since Check runs right after this.
                m_session.SetHoldToDrive(!m_session.HoldToDrive());
                break;
            case 12: {
                const int port = arg % 4 == 0 ? kEmptyPort : kRobotPort;
                Note("connect" + std::to_string(port));
                // This is asked before Connect, which may close the old line. If a stop could
                // still have reached the robot, choosing a port must have sent one; otherwise the
                // robot cannot be blamed on the session.
                const bool couldStop = wasConnected && m_line.Reaches();
                m_session.Connect(port);
                if (couldStop && !RobotStopped()) {
                    m_line.Violate("the robot drives on after another port was chosen");
                }
                DeviceChanged();
                break;
            }
        }
        // A command delivered by any other event takes the robot over from the pad, so letting go
        // of the pad need not end it.
        if (m_line.received != received && byte % 16 != 14) {
            m_padSentLast = false;
        }
        // Requests are collected before the check, which treats an unarmed watch timer as a
        // violation.
        FollowSession();
        Check();
    }

private:
    void Note(const std::string& event) { m_trace += " " + event; }
    // A device that changes starts its reconnection afresh.
    void DeviceChanged() { m_ticksWaiting = 0; }

    void Press(PanelKey key) {
        // A key already down cannot go down again, so m_down holds no duplicates and one erase is
        // enough on release.
        if (std::find(m_down.begin(), m_down.end(), key) != m_down.end()) {
            return;
        }
        Note(std::string(KeyName(key)) + "+");
        m_down.push_back(key);
        m_repeating = key;
        if (m_focused) {
            m_session.OnKeyDown(key, false);
        }
    }

    void ReleaseKey(PanelKey key) {
        const auto it = std::find(m_down.begin(), m_down.end(), key);
        if (it == m_down.end()) {
            return;
        }
        Note(std::string(KeyName(key)) + "-");
        m_down.erase(it);
        // The keyboard repeats only the key pressed last, and only while it is down.
        if (m_repeating == key) {
            m_repeating.reset();
        }
        if (m_focused) {
            m_session.OnKeyUp(key, false);
        }
    }

    // The gamepad moves, or goes away; the front-end reports each change.
    void Pad(int arg) {
        static constexpr PadIntent kIntents[] = {PadIntent::Centre,    PadIntent::Forward,
                                                 PadIntent::Backward,  PadIntent::TurnLeft,
                                                 PadIntent::TurnRight, PadIntent::Stop};
        static constexpr const char* kNames[] = {"padC", "padF", "padB", "padL", "padR", "padS"};
        // The value 6 lies past the end of both tables, so it is tested before either is indexed.
        const int which = arg % 7;
        // 6: unplugged, which the front-end reports as the centre.
        const PadIntent intent = which == 6 ? PadIntent::Centre : kIntents[which];
        Note(which == 6 ? "unplug-pad" : kNames[which]);
        // Taken before the call, so that the pad is judged by the focus and setting it met.
        const bool mayDrive = m_focused && m_session.PadEnabled();
        const int received = m_line.received;
        m_pad = intent;
        m_session.OnPadInput(intent);
        if (!mayDrive && m_line.received != received) {
            m_line.Violate("the pad drove without the keyboard or while turned off");
        }
        // Only a delivered command changes the owner. It is the pad's when it equals the intent's
        // own command, and an intent without a command is taken as STOP.
        if (m_line.received != received) {
            // A hand-over to a key still held sends the key's command, which is the key's to end.
            m_padSentLast = m_line.robotLast == CommandForPad(intent).value_or(STOP);
        }
    }

    // The key pressed last repeats, in the way the toolkit delivers repeats.
    void Repeat(int style) {
        if (!m_repeating || !m_focused) {
            return;
        }
        const PanelKey key = *m_repeating;
        // The third style, a plain release and press that look like real ones, is used only when
        // the session was told to expect it. Argument 5 gives 5 % 3 = 2, that style, or 5 % 2 = 1
        // without it.
        switch (style % (m_unmarked ? 3 : 2)) {
            case 0:
                Note(std::string(KeyName(key)) + "*");
                m_session.OnKeyDown(key, true);
                break;
            case 1:
                Note(std::string(KeyName(key)) + "~*");
                m_session.OnKeyUp(key, true);
                m_session.OnKeyDown(key, true);
                break;
            default: {
                Note(std::string(KeyName(key)) + "-+");
                // The release half must not stop the robot: its press follows at once.
                const bool waiting = m_session.ReleasePending();
                const int stops = m_line.stopsReceived;
                m_session.OnKeyUp(key, false);
                m_session.OnKeyDown(key, false);
                if (!waiting && key != PanelKey::Space && m_line.stopsReceived != stops) {
                    m_line.Violate("an unmarked repeat stopped the robot");
                }
                break;
            }
        }
    }

    void Tick() {
        if (!m_timerArmed) {
            return;
        }
        Note("tick");
        // The timer fires once per request, so a session that does not ask again in OnTimer is
        // caught by Check.
        m_timerArmed = false;
        // Judged before OnTimer, which may itself connect, so the tick that succeeds is counted
        // too. Connecting on the third counted tick leaves 3, which is allowed; a fourth counted
        // tick gives 4 and is a violation. A tick that does not count sets the total back to 0.
        const bool counts = m_line.Ready() && m_session.Port() == kRobotPort &&
                            m_session.State() != LinkState::Connected;
        m_session.OnTimer();
        m_ticksWaiting = counts ? m_ticksWaiting + 1 : 0;
    }

    void FollowSession() {
        if (m_session.TakeTimerRequest()) {
            m_timerArmed = true;
        }
        if (m_session.TakeReleaseTimerRequest()) {
            m_releaseArmed = true;
        }
        // The report is taken and dropped; no check here depends on it.
        m_session.TakeFailureReport();
    }

    bool RobotStopped() const {
        return m_line.robotLast == STOP || m_line.robotLast == kNothingYet;
    }

    void CheckStoppedIf(bool wasConnected, const char* why) {
        // If the event also cost the link, a stop could not have arrived, so the robot is judged
        // only while the session is still connected.
        if (wasConnected && m_session.State() == LinkState::Connected && !RobotStopped()) {
            m_line.Violate(std::string("the robot drives on after ") + why);
        }
    }

    void Check() {
        const LinkState state = m_session.State();
        const bool drivingKeyDown = std::any_of(m_down.begin(), m_down.end(), Drives);
        const bool padPushed = m_pad != PadIntent::Centre && m_pad != PadIntent::Stop;
        // A release waiting for its timer still counts as held, because it may turn out to be half
        // of a repeat. A pad at Stop does not count as pushed.
        const bool nothingHeld = !drivingKeyDown && !padPushed && !m_session.ReleasePending();
        if (m_session.HoldToDrive() && state == LinkState::Connected && nothingHeld &&
            !RobotStopped()) {
            m_line.Violate("hold-to-drive: the robot drives with nothing held");
        }
        // The pad always holds to drive: what it sent last ends when it is let go.
        if (m_padSentLast && state == LinkState::Connected && nothingHeld && !RobotStopped()) {
            m_line.Violate("the pad let go and the robot drives on");
        }
        if (m_session.ShowsMotion()) {
            // The expected motion comes from the last command that reached the robot and not from
            // the line's own motion state, so a display that runs ahead of delivery is caught.
            const MotionState robot =
                RobotStopped() ? STATE_STOPPED
                               : MotionStateFor(static_cast<MotionCommand>(m_line.robotLast));
            if (state != LinkState::Connected || m_session.ShownMotionState() != robot) {
                m_line.Violate("the strip shows a motion the robot was not given");
            }
        }
        if (m_session.StripText().empty() || m_session.LinkLineText().rfind("COM", 0) != 0) {
            m_line.Violate("the strip or the foot line says nothing");
        }
        if ((state == LinkState::Lost || state == LinkState::NotConnected) && m_line.HoldsPort()) {
            m_line.Violate("a port kept open without a link");
        }
        if ((state == LinkState::Lost || state == LinkState::NotConnected) && m_line.HoldsPort()) {
            m_line.Violate("a port kept open without a link");
        }
        if (!m_timerArmed) {
            m_line.Violate("the watch stopped");
        }
        if (m_ticksWaiting > kReconnectTicks) {
            m_line.Violate("a ready device was not connected again");
        }
    }

    PadIntent m_pad = PadIntent::Centre;
    // The last command that reached the robot came with a pad event.
    bool m_padSentLast = false;
    ModelLine m_line;
    // The session is handed m_line on construction, so m_line has to be declared before it.
    CPanelSession m_session{m_line};
    bool m_unmarked = false;
    bool m_focused = true;
    bool m_closed = false;
    bool m_timerArmed = false;
    bool m_releaseArmed = false;
    int m_ticksWaiting = 0;
    // The keys physically down, in the order pressed, whether or not the panel has the focus.
    std::vector<PanelKey> m_down;
    // Empty once the key pressed last is released, even if others are down: after Up, then Left,
    // then Left released, Up is held but nothing repeats.
    std::optional<PanelKey> m_repeating;
    std::string m_trace;
};

}  // namespace

// Empty input gives no violation, and a single byte only connects. A violation found in a step
// ends the loop there, so the trace closes with the event that caused it.
std::string RunSessionModel(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return {};
    }
    Harness harness(data[0]);
    for (std::size_t i = 1; i < size && !harness.Closed(); ++i) {
        harness.Step(data[i]);
        if (!harness.Violation().empty()) {
            break;
        }
    }
    return harness.Violation();
}
