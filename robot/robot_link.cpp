#include "robot_link.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

namespace {

// The robot's wire protocol: per command, the bytes in send order and the state it leads to.
struct CommandBytes {
    unsigned char bytes[4];
    unsigned long count;
    MotionState state;
};

constexpr CommandBytes kCommandTable[] = {
    {{0xC1, 0x3F, 0xC5, 0x3F}, 4, STATE_FORWARD},        // MOVE_FORWARD
    {{0xC2, 0x3F, 0xC6, 0x3F}, 4, STATE_BACKWARD},       // MOVE_BACKWARD
    {{0xC5, 0x1F, 0xC1, 0x00}, 4, STATE_TURNING_LEFT},   // TURN_LEFT
    {{0xC1, 0x1F, 0xC5, 0x00}, 4, STATE_TURNING_RIGHT},  // TURN_RIGHT
    {{0xBC, 0x00, 0x00, 0x00}, 1, STATE_STOPPED},        // STOP
};

constexpr int kFirstPort = 1;
constexpr int kLastPort = 255;
constexpr unsigned long kTimeOutMs = 1000;
// The robot needs a moment after the line comes up before it listens.
constexpr std::chrono::milliseconds kSettleTime{1000};

}  // namespace

CRobotLink::CRobotLink() : m_connected(false), m_comPort(0), m_motionState(STATE_STOPPED) {}

CRobotLink::~CRobotLink() = default;

int CRobotLink::Connect(int comPort) {
    if (comPort < kFirstPort || comPort > kLastPort) {
        return LINK_BAD_PORT;
    }
    if (m_connected) {
        m_comms.Deinstall();
    }
    m_connected = false;
    m_comPort = comPort;

    char mode[64];
    std::snprintf(mode, sizeof mode, "COM%d: baud=115200 parity=N data=8 stop=1", comPort);
    if (m_comms.SetCommPort(mode) != CERR_NONE) {
        return LINK_OPEN_FAILED;
    }
    m_comms.SetTimeOut(kTimeOutMs);
    std::this_thread::sleep_for(kSettleTime);
    m_connected = true;

    for (int i = 0; i < 3; ++i) {
        SendCommand(STOP);
    }
    return LINK_OK;
}

int CRobotLink::SendCommand(int command) {
    if (!m_connected) {
        return LINK_NOT_CONNECTED;
    }
    const unsigned index = static_cast<unsigned>(command);
    if (index >= std::size(kCommandTable)) {
        return LINK_OK;
    }
    const CommandBytes& entry = kCommandTable[index];
    m_motionState = entry.state;
    // One write per command; the robot link never learns whether the robot heard it.
    m_comms.Write(entry.bytes, entry.count);
    return LINK_OK;
}

MotionState CRobotLink::GetMotionState() const {
    return m_motionState;
}
