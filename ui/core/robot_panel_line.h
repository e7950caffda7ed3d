#pragma once
// The panel's line on a real CRobotLink.

#include "panel_line.h"
#include "robot_link.h"

class CRobotPanelLine : public PanelLine {
public:
    // A command the robot cannot take at once must not hold the window: a few milliseconds a
    // byte is ample at 115200 baud.
    static constexpr unsigned long kWriteTimeOutMsPerByte = 20;

    explicit CRobotPanelLine(CRobotLink& link);

    int Open(int comPort) override;
    int SendStops() override;
    int SendCommand(int command) override;
    MotionState GetMotionState() const override;
    void Close() override;
    std::string DescribeOpenFailure(int comPort, int linkResult) override;
    std::string DevicePath(int comPort) override;
    std::string DeviceSignature(int comPort) override;

private:
    CRobotLink& m_link;
};
