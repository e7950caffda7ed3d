#pragma once
// What the panel session needs of the robot's line: the robot link's steps, and the facts about
// a port that the session shows or watches. CRobotPanelLine is the real one.

#include <string>

#include "robot_link.h"

class PanelLine {
public:
    virtual ~PanelLine() = default;

    // CRobotLink's non-blocking connection steps and commands, with its LinkResult values.
    virtual int Open(int comPort) = 0;
    virtual int SendStops() = 0;
    virtual int SendCommand(int command) = 0;
    virtual MotionState GetMotionState() const = 0;
    // Lets go of the port (its lock too) without sending anything.
    virtual void Close() = 0;

    // Why the last Open failed, in words for the user; asked right after the failure.
    virtual std::string DescribeOpenFailure(int comPort, int linkResult) = 0;
    // The device the port maps to, for display; empty when it maps to nothing.
    virtual std::string DevicePath(int comPort) = 0;
    // Changes whenever the device comes, goes or is replaced; empty while it is absent.
    virtual std::string DeviceSignature(int comPort) = 0;
};
