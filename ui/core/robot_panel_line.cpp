/*
 * Forwards the panel's line calls to a CRobotLink and takes device details and failure reasons
 * from the port helpers.
 */
#include "robot_panel_line.h"

#include "port_diagnosis.h"
#include "port_presence.h"

// The link is held by reference, not owned, so it must outlive this object.
CRobotPanelLine::CRobotPanelLine(CRobotLink& link) : m_link(link) {
    m_link.SetWriteTimeOut(kWriteTimeOutMsPerByte);
}

int CRobotPanelLine::Open(int comPort) {
    return m_link.Open(comPort);
}

int CRobotPanelLine::SendStops() {
    return m_link.SendStops();
}

int CRobotPanelLine::SendCommand(int command) {
    return m_link.SendCommand(command);
}

MotionState CRobotPanelLine::GetMotionState() const {
    return m_link.GetMotionState();
}

void CRobotPanelLine::Close() {
    m_link.Close();
}

std::string CRobotPanelLine::DescribeOpenFailure(int comPort, int linkResult) {
    // The link's result is first diagnosed for this port, then put into words.
    return DescribePortFailure(DiagnosePortFailure(comPort, linkResult));
}

std::string CRobotPanelLine::DevicePath(int comPort) {
    return PortDevicePath(comPort);
}

std::string CRobotPanelLine::DeviceSignature(int comPort) {
    return PortDeviceSignature(comPort);
}
