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
    Open(comPort, true);
}

void CPanelSession::Open(int comPort, bool report) {
    m_port = comPort;
    m_held.Clear();
    m_reason.clear();
    m_device = m_line.DevicePath(comPort);
    m_signature = m_line.DeviceSignature(comPort);
    const int result = m_line.Open(comPort);
    if (result == LINK_OK) {
        m_state = LinkState::Connecting;
        RequestTimer(static_cast<int>(CRobotLink::SettleTime().count()));
        return;
    }
    m_state = LinkState::NotConnected;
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
    if (m_line.SendStops() != LINK_OK) {
        LoseLink(kStopsFailedReason);
        return;
    }
    m_state = LinkState::Connected;
    RequestTimer(kWatchIntervalMs);
}

void CPanelSession::Watch() {
    const std::string signature = m_line.DeviceSignature(m_port);
    if (m_state == LinkState::Connected) {
        if (signature != m_signature) {
            // The port still looks open to us, but its device is gone or was replaced.
            LoseLink(kDeviceGoneReason);
            m_signature = signature;
        }
        return;
    }
    const bool appeared = !signature.empty() && signature != m_signature;
    m_signature = signature;
    if (appeared) {
        Open(m_port, false);
    }
}

void CPanelSession::OnKeyDown(PanelKey key, bool autoRepeat) {
    if (key == PanelKey::Space) {
        // A stop ends what the held keys asked for: letting go of them drives nothing.
        m_held.Clear();
    } else if (!autoRepeat) {
        m_held.Press(key);
    }
    const auto command = CommandForKey(key);
    if (command && m_state == LinkState::Connected) {
        Send(*command);
    }
}

void CPanelSession::OnKeyUp(PanelKey key, bool autoRepeat) {
    if (autoRepeat) {
        return;
    }
    const auto latestBefore = m_held.Latest();
    m_held.Release(key);
    if (!m_holdToDrive || m_state != LinkState::Connected || latestBefore != key) {
        // Releasing a key that is no longer the one driving changes nothing.
        return;
    }
    const auto latest = m_held.Latest();
    Send(latest ? *CommandForKey(*latest) : STOP);
}

void CPanelSession::OnFocusLost() {
    m_held.Clear();
    if (m_state == LinkState::Connected && m_line.GetMotionState() != STATE_STOPPED) {
        Send(STOP);
    }
}

void CPanelSession::OnClosing() {
    m_held.Clear();
    if (m_state == LinkState::Connected) {
        Send(STOP);
    }
}

void CPanelSession::SetHoldToDrive(bool on) {
    m_holdToDrive = on;
}

void CPanelSession::Send(int command) {
    if (m_line.SendCommand(command) == LINK_WRITE_FAILED) {
        LoseLink(kWriteFailedReason);
    }
}

void CPanelSession::LoseLink(const std::string& reason) {
    m_state = LinkState::Lost;
    m_reason = reason;
    m_held.Clear();
    RequestTimer(kWatchIntervalMs);
}

std::string CPanelSession::StripText() const {
    if (ShowsMotion()) {
        return MotionStateText(m_line.GetMotionState());
    }
    return LinkStripText(m_state);
}

std::string CPanelSession::LinkLineText() const {
    return ::LinkLineText(m_state, m_port, m_device, m_reason);
}

std::optional<int> CPanelSession::TakeTimerRequest() {
    auto request = m_timerRequest;
    m_timerRequest.reset();
    return request;
}

std::optional<FailureReport> CPanelSession::TakeFailureReport() {
    auto report = m_failureReport;
    m_failureReport.reset();
    return report;
}
