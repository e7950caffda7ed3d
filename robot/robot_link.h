#pragma once
// The robot's motion commands over a serial port.

#include <chrono>

#include "comms.h"

// What a key asks the robot to do.
enum MotionCommand : int {
    MOVE_FORWARD = 0,
    MOVE_BACKWARD = 1,
    TURN_LEFT = 2,
    TURN_RIGHT = 3,
    STOP = 4,
};

// What the robot was last told to do.
enum MotionState : int {
    STATE_STOPPED = 0,
    STATE_FORWARD = 1,
    STATE_BACKWARD = 2,
    STATE_TURNING_LEFT = 3,
    STATE_TURNING_RIGHT = 4,
};

enum LinkResult : int {
    LINK_OK = 0,
    LINK_BAD_PORT = 2,
    LINK_OPEN_FAILED = 3,
    LINK_NOT_CONNECTED = 4,
    // A write failed, timed out or went out only in part: the command's state was not recorded
    // and the link is no longer connected (its port is closed).
    LINK_WRITE_FAILED = 5,
};

class CRobotLink {
public:
    CRobotLink();
    virtual ~CRobotLink();

    // Opens COM<comPort> with the robot's line settings, waits SettleTime() and stops the
    // robot: Open and SendStops with the wait between them, blocking the caller.
    int Connect(int comPort);

    // The same in steps, for callers that must not block: Open now, SendStops once the robot
    // had SettleTime() to wake up. Until then the link is not connected.
    int Open(int comPort);
    int SendStops();
    static std::chrono::milliseconds SettleTime();
    // Closes the port without sending anything; the link is not connected afterwards.
    void Close();

    // Time-out per byte of a write; applies from the next Open (1000 ms unless set).
    void SetWriteTimeOut(unsigned long msPerByte);

    // Sends one MotionCommand and records the state it leads to once every byte went out.
    int SendCommand(int command);
    MotionState GetMotionState() const;
    bool IsConnected() const { return m_connected; }

private:
    bool m_connected;
    int m_comPort;
    CComms m_comms;
    MotionState m_motionState;
    bool m_opened = false;  // open and settling, stops not yet sent
    unsigned long m_timeOutMs;
};
