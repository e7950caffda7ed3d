#pragma once
// The panel's behaviour apart from any toolkit: connecting without blocking, the link's state,
// keys to commands, the rules that stop the robot when control ends, and reconnecting. The
// front-end hands it events and two single-shot timers: after each event it starts the watch
// timer when TakeTimerRequest asks and the release timer when TakeReleaseTimerRequest asks,
// shows a failure box when TakeFailureReport has one, and repaints from StripText and
// LinkLineText.
//
// The rules, whatever the order of events:
// - Every press of a driving key, auto-repeated or not, is recorded as held, so its release
//   always finds it: with hold-to-drive, releasing the key that drives stops the robot or
//   hands over to the latest key still held.
// - Whatever takes the keyboard (another window, a menu, a dialog) and closing stop a robot
//   that was told to move.
// - The gamepad is held input like a key, always with hold-to-drive: back in the centre it stops
//   the robot or hands over to the latest key still held. It drives only while the panel has
//   the keyboard, and only its changes are sent.
// - Keys send nothing unless the link is connected, and the strip shows motion only then.
// - A port that is not connected, for whatever reason, is tried again at every watch tick;
//   a connected one whose device went or was replaced is closed and opened afresh.

#include <optional>
#include <string>

#include "held_keys.h"
#include "link_state.h"
#include "panel_key.h"
#include "pad_input.h"
#include "panel_line.h"

struct FailureReport {
    std::string heading;  // "Cannot open COM port [COM<n>]"
    std::string reason;   // may be empty
};

class CPanelSession {
public:
    // How often a port that is not connected is tried, and a connected one checked for.
    static constexpr int kWatchIntervalMs = 1000;
    // How long a release waits for the press that would make it half of an auto-repeat, where
    // the toolkit does not mark repeats; short enough that a real release still stops at once.
    static constexpr int kReleaseConfirmMs = 50;

    explicit CPanelSession(PanelLine& line);

    // The user asked for comPort (start-up, the port dialog): opens it now, and reports a
    // failure to open. A robot still moving on the old port is stopped first.
    void Connect(int comPort);
    // The watch timer the session asked for has run out.
    void OnTimer();
    void OnKeyDown(PanelKey key, bool autoRepeat);
    void OnKeyUp(PanelKey key, bool autoRepeat);
    // The release timer the session asked for has run out.
    void OnReleaseTimer();
    // The panel no longer has the keyboard: another window, a menu or a dialog took it.
    void OnFocusLost();
    // The panel has the keyboard again.
    void OnFocusGained();
    // What the gamepad asks for now; the front-end may repeat itself, only changes count. A pad
    // that goes away is Centre.
    void OnPadInput(PadIntent intent);
    // File > Use Gamepad; off lets go of what the pad holds.
    void SetPadEnabled(bool on);
    bool PadEnabled() const { return m_padEnabled; }
    // The pad in use, for the foot line; empty when there is none.
    void SetPadName(const std::string& name) { m_padName = name; }
    // The panel is closing, whichever way.
    void OnClosing();

    // Releasing a driving key stops the robot, or hands over to another key still held.
    // Turning it on stops a robot that no held key drives.
    void SetHoldToDrive(bool on);
    bool HoldToDrive() const { return m_holdToDrive; }
    // The toolkit may deliver a held key's auto-repeat as a release and a press that it does
    // not mark: releases then wait kReleaseConfirmMs for such a press before they count.
    void SetRepeatsMayBeUnmarked(bool on) { m_confirmReleases = on; }
    // A release waits for its confirmation.
    bool ReleasePending() const { return m_pendingRelease.has_value(); }

    LinkState State() const { return m_state; }
    int Port() const { return m_port; }
    // True while the strip shows the motion state (the link is healthy).
    bool ShowsMotion() const { return m_state == LinkState::Connected; }
    MotionState ShownMotionState() const { return m_line.GetMotionState(); }
    std::string StripText() const;
    std::string LinkLineText() const;

    // Set when a timer must be (re)started with this many milliseconds; cleared on taking.
    std::optional<int> TakeTimerRequest();
    std::optional<int> TakeReleaseTimerRequest();
    std::optional<FailureReport> TakeFailureReport();

private:
    void Open(int comPort, bool report);
    void FinishConnecting();
    void Watch();
    void Release(PanelKey key);
    MotionCommand CommandOf(PanelKey held) const;
    void ConfirmPendingRelease();
    void Send(int command);
    void StopIfMoving();
    void LoseLink(const std::string& reason);
    void RequestTimer(int ms) { m_timerRequest = ms; }

    PanelLine& m_line;
    LinkState m_state = LinkState::NotConnected;
    int m_port = 0;
    std::string m_device;
    std::string m_reason;
    // The device as last seen: connected, a change means the old one went.
    std::string m_signature;
    bool m_holdToDrive = false;
    bool m_confirmReleases = false;
    HeldKeys m_held;
    std::optional<PanelKey> m_pendingRelease;
    bool m_focused = true;
    bool m_padEnabled = true;
    PadIntent m_padIntent = PadIntent::Centre;
    std::string m_padName;
    std::optional<int> m_timerRequest;
    std::optional<int> m_releaseTimerRequest;
    std::optional<FailureReport> m_failureReport;
};
