#pragma once
// A scripted line for the session's tests: records what was sent, fails on request, and keeps
// the motion state as the robot link does.

#include <string>
#include <vector>

#include "panel_line.h"

class FakePanelLine : public PanelLine {
public:
    // What the session did, in order: "open 3", "stops", "cmd 0" ...
    std::vector<std::string> log;
    int openResult = LINK_OK;
    bool writesFail = false;
    std::string signature = "dev-1";

    int Open(int comPort) override {
        log.push_back("open " + std::to_string(comPort));
        m_connected = false;
        // A device that is not there cannot be opened.
        const int result = signature.empty() ? LINK_OPEN_FAILED : openResult;
        m_opened = result == LINK_OK;
        return result;
    }
    int SendStops() override {
        if (!m_opened) {
            return LINK_NOT_CONNECTED;
        }
        m_opened = false;
        log.push_back("stops");
        if (writesFail) {
            return LINK_WRITE_FAILED;
        }
        m_connected = true;
        m_state = STATE_STOPPED;
        return LINK_OK;
    }
    int SendCommand(int command) override {
        if (!m_connected) {
            return LINK_NOT_CONNECTED;
        }
        log.push_back("cmd " + std::to_string(command));
        if (writesFail) {
            // As the robot link does: a failed write closes the port.
            m_connected = false;
            return LINK_WRITE_FAILED;
        }
        static constexpr MotionState kStates[] = {STATE_FORWARD, STATE_BACKWARD, STATE_TURNING_LEFT,
                                                  STATE_TURNING_RIGHT, STATE_STOPPED};
        m_state = kStates[command];
        return LINK_OK;
    }
    MotionState GetMotionState() const override { return m_state; }
    void Close() override {
        if (m_opened || m_connected) {
            log.push_back("close");
        }
        m_opened = false;
        m_connected = false;
    }
    std::string DescribeOpenFailure(int comPort, int) override {
        return "COM" + std::to_string(comPort) + " is missing.";
    }
    std::string DevicePath(int) override { return signature.empty() ? "" : "/dev/robot"; }
    std::string DeviceSignature(int) override { return signature; }

private:
    bool m_opened = false;
    bool m_connected = false;
    MotionState m_state = STATE_STOPPED;
};
