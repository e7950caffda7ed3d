#include "panel_session.h"

#include "link_texts.h"
#include "panel_texts.h"

namespace {

constexpr char kWriteFailedReason[] =
    "The robot's line stopped taking commands; waiting for it to come back.";
constexpr char kDeviceGoneReason[] = "The device went away; waiting for it to come back.";
constexpr char kStopsFailedReason[] =
    "The robot's line failed while connecting; waiting for it to come back.";

}  // namespace

CPanelSession::CPanelSession(PanelLine& line) : m_line(line) {}

void CPanelSession::Connect(int comPort) {
    ConfirmPendingRelease();
    // Closing a port sends nothing, so a robot told to move on it would go on moving.
    StopIfMoving();
    Open(comPort, true);
}

void CPanelSession::Open(int comPort, bool report) {
    const bool wasLost = m_state == LinkState::Lost;
    m_port = comPort;
    m_reason.clear();
    m_device = m_line.DevicePath(comPort);
    m_signature = m_line.DeviceSignature(comPort);
    const int result = m_line.Open(comPort);
    if (result == LINK_OK) {
        m_state = LinkState::Connecting;
        RequestTimer(static_cast<int>(CRobotLink::SettleTime().count()));
        return;
    }
    // A link that was lost stays lost until it is back; the reason says why it is not yet.
    m_state = wasLost && !report ? LinkState::Lost : LinkState::NotConnected;
    m_reason = m_line.DescribeOpenFailure(comPort, result);
    if (report) {
        m_failureReport = FailureReport{CannotOpenPortText(comPort), m_reason};
    }
    RequestTimer(kWatchIntervalMs);
}

void CPanelSession::OnTimer() {
    if (m_state == LinkState::Connecting) {
        FinishConnecting();
    } else {
        Watch();
    }
    if (!m_timerRequest) {
        RequestTimer(kWatchIntervalMs);
    }
}

void CPanelSession::FinishConnecting() {
    if (m_line.DeviceSignature(m_port) != m_signature) {
        // Another device took the port while this one settled: that one needs its own settle.
        Open(m_port, false);
        return;
    }
    if (m_line.SendStops() != LINK_OK) {
        LoseLink(kStopsFailedReason);
        return;
    }
    m_state = LinkState::Connected;
    RequestTimer(kWatchIntervalMs);
}

void CPanelSession::Watch() {
    if (m_state == LinkState::Connected) {
        const std::string signature = m_line.DeviceSignature(m_port);
        if (signature == m_signature) {
            return;
        }
        // The port still looks open to us, but its device is gone or was replaced.
        LoseLink(kDeviceGoneReason);
        m_signature = signature;
        if (signature.empty()) {
            return;
        }
    }
    // Whatever kept the port from us (missing, held by another program, refused, a line that
    // stopped taking commands) may be over by now; an open that fails costs next to nothing.
    Open(m_port, false);
}

void CPanelSession::OnKeyDown(PanelKey key, bool /*autoRepeat*/) {
    if (m_pendingRelease) {
        if (*m_pendingRelease == key) {
            // The release was half of an auto-repeat: the key never left.
            m_pendingRelease.reset();
        } else {
            ConfirmPendingRelease();
        }
    }
    if (key == PanelKey::Space) {
        // A stop ends what the held keys asked for: letting go of them drives nothing.
        m_held.Clear();
    } else {
        // Auto-repeats count too: after a link change or a focus change the repeat may be the
        // first the panel hears of a key, and its release must still find it.
        m_held.Press(key);
    }
    const auto command = CommandForKey(key);
    if (command && m_state == LinkState::Connected) {
        Send(*command);
    }
}

void CPanelSession::OnKeyUp(PanelKey key, bool autoRepeat) {
    if (autoRepeat) {
        // Its press follows at once.
        return;
    }
    if (m_pendingRelease && *m_pendingRelease != key) {
        ConfirmPendingRelease();
    }
    if (m_confirmReleases && m_holdToDrive && m_state == LinkState::Connected &&
        m_held.Latest() == key) {
        m_pendingRelease = key;
        m_releaseTimerRequest = kReleaseConfirmMs;
        return;
    }
    Release(key);
}

void CPanelSession::OnReleaseTimer() {
    ConfirmPendingRelease();
}

void CPanelSession::ConfirmPendingRelease() {
    if (!m_pendingRelease) {
        return;
    }
    const PanelKey key = *m_pendingRelease;
    m_pendingRelease.reset();
    Release(key);
}

void CPanelSession::Release(PanelKey key) {
    const auto latestBefore = m_held.Latest();
    m_held.Release(key);
    if (!m_holdToDrive || m_state != LinkState::Connected || latestBefore != key) {
        // Releasing a key that is no longer the one driving changes nothing.
        return;
    }
    const auto latest = m_held.Latest();
    Send(latest ? CommandOf(*latest) : STOP);
}

MotionCommand CPanelSession::CommandOf(PanelKey held) const {
    // The pad is held only while what it asks for is a motion.
    const auto command = held == PanelKey::Pad ? CommandForPad(m_padIntent) : CommandForKey(held);
    return command.value_or(STOP);
}

void CPanelSession::OnFocusLost() {
    m_focused = false;
    m_pendingRelease.reset();
    m_held.Clear();
    StopIfMoving();
}

void CPanelSession::OnFocusGained() {
    m_focused = true;
}

void CPanelSession::OnPadInput(PadIntent intent) {
    if (intent == m_padIntent) {
        return;
    }
    m_padIntent = intent;
    if (!m_padEnabled || !m_focused) {
        return;
    }
    ConfirmPendingRelease();
    const auto command = CommandForPad(intent);
    if (!command) {
        // Back in the centre: the pad lets go, as a released key does with hold-to-drive.
        const auto latestBefore = m_held.Latest();
        m_held.Release(PanelKey::Pad);
        if (latestBefore == PanelKey::Pad && m_state == LinkState::Connected) {
            const auto latest = m_held.Latest();
            Send(latest ? CommandOf(*latest) : STOP);
        }
        return;
    }
    if (*command == STOP) {
        // As the space bar: a stop ends what every held input asked for.
        m_held.Clear();
    } else {
        m_held.Press(PanelKey::Pad);
    }
    if (m_state == LinkState::Connected) {
        Send(*command);
    }
}

void CPanelSession::SetPadEnabled(bool on) {
    if (!on && m_padEnabled) {
        const PadIntent now = m_padIntent;
        OnPadInput(PadIntent::Centre);
        m_padIntent = now;
    }
    m_padEnabled = on;
}

void CPanelSession::OnClosing() {
    m_pendingRelease.reset();
    m_held.Clear();
    if (m_state == LinkState::Connected) {
        Send(STOP);
    }
}

void CPanelSession::SetHoldToDrive(bool on) {
    ConfirmPendingRelease();
    m_holdToDrive = on;
    if (!on || m_state != LinkState::Connected) {
        return;
    }
    // From now on the robot moves only while its key is held; turning this on never starts
    // a motion.
    const auto latest = m_held.Latest();
    const MotionState motion = m_line.GetMotionState();
    if (motion != STATE_STOPPED && (!latest || MotionStateFor(CommandOf(*latest)) != motion)) {
        Send(STOP);
    }
}

void CPanelSession::StopIfMoving() {
    if (m_state == LinkState::Connected && m_line.GetMotionState() != STATE_STOPPED) {
        Send(STOP);
    }
}

void CPanelSession::Send(int command) {
    if (m_line.SendCommand(command) == LINK_WRITE_FAILED) {
        LoseLink(kWriteFailedReason);
    }
}

void CPanelSession::LoseLink(const std::string& reason) {
    m_state = LinkState::Lost;
    m_reason = reason;
    // A release waiting for its confirmation is a release all the same.
    if (m_pendingRelease) {
        m_held.Release(*m_pendingRelease);
        m_pendingRelease.reset();
    }
    // The port's lock must not outlive the link: another program, or this one, may take it.
    m_line.Close();
    RequestTimer(kWatchIntervalMs);
}

std::string CPanelSession::StripText() const {
    if (ShowsMotion()) {
        return MotionStateText(m_line.GetMotionState());
    }
    return LinkStripText(m_state);
}

std::string CPanelSession::LinkLineText() const {
    std::string text = ::LinkLineText(m_state, m_port, m_device, m_reason);
    if (m_padEnabled && !m_padName.empty()) {
        text += " Gamepad: " + m_padName + ".";
    }
    return text;
}

std::optional<int> CPanelSession::TakeTimerRequest() {
    auto request = m_timerRequest;
    m_timerRequest.reset();
    return request;
}

std::optional<int> CPanelSession::TakeReleaseTimerRequest() {
    auto request = m_releaseTimerRequest;
    m_releaseTimerRequest.reset();
    return request;
}

std::optional<FailureReport> CPanelSession::TakeFailureReport() {
    auto report = m_failureReport;
    m_failureReport.reset();
    return report;
}
