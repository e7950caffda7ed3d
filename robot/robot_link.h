#pragma once
// The robot's motion commands over a serial port.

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
};

class CRobotLink {
public:
    CRobotLink();
    virtual ~CRobotLink();

    // Opens COM<comPort> with the robot's line settings and stops the robot.
    int Connect(int comPort);
    // Sends one MotionCommand and records the state it leads to.
    int SendCommand(int command);
    MotionState GetMotionState() const;

private:
    bool m_connected;
    int m_comPort;
    CComms m_comms;
    MotionState m_motionState;
};
