#pragma once
// The panel's behaviour apart from any toolkit: connecting without blocking, the link's state,
// keys to commands, the rules that stop the robot when control ends, and reconnecting when the
// device comes back. The front-end hands it events and a timer: after each event it starts its
// one single-shot timer when TakeTimerRequest asks, shows a failure box when TakeFailureReport
// has one, and repaints from StripText and LinkLineText.

#include <optional>
#include <string>

#include "held_keys.h"
#include "link_state.h"
#include "panel_key.h"
#include "panel_line.h"

struct FailureReport {
    std::string heading;  // "Cannot open COM port [COM<n>]"
    std::string reason;   // may be empty
};

class CPanelSession {
public:
    // How often a port that is not connected is looked at, and a connected one checked for.
    static constexpr int kWatchIntervalMs = 1000;

    explicit CPanelSession(PanelLine& line);

    // The user asked for comPort (start-up, the port dialog): opens it now, and reports a
    // failure to open.
    void Connect(int comPort);
    // The timer the session asked for has run out.
    void OnTimer();
    void OnKeyDown(PanelKey key, bool autoRepeat);
    void OnKeyUp(PanelKey key, bool autoRepeat);
    // The panel no longer has the keyboard.
    void OnFocusLost();
    // The panel is closing, whichever way.
    void OnClosing();

    // Releasing a driving key stops the robot, or hands over to another key still held.
    void SetHoldToDrive(bool on);
    bool HoldToDrive() const { return m_holdToDrive; }

    LinkState State() const { return m_state; }
    int Port() const { return m_port; }
    // True while the strip shows the motion state (the link is healthy).
    bool ShowsMotion() const { return m_state == LinkState::Connected; }
    MotionState ShownMotionState() const { return m_line.GetMotionState(); }
    std::string StripText() const;
    std::string LinkLineText() const;

    // Set when the timer must be (re)started with this many milliseconds; cleared on taking.
    std::optional<int> TakeTimerRequest();
    std::optional<FailureReport> TakeFailureReport();

private:
    void Open(int comPort, bool report);
    void FinishConnecting();
    void Watch();
    void Send(int command);
    void LoseLink(const std::string& reason);
    void RequestTimer(int ms) { m_timerRequest = ms; }

    PanelLine& m_line;
    LinkState m_state = LinkState::NotConnected;
    int m_port = 0;
    std::string m_device;
    std::string m_reason;
    // The device as last seen: a new one is worth connecting to (or, connected, means the old
    // one went).
    std::string m_signature;
    bool m_holdToDrive = false;
    HeldKeys m_held;
    std::optional<int> m_timerRequest;
    std::optional<FailureReport> m_failureReport;
};
