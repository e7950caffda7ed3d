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

CRobotLink::CRobotLink()
    : m_connected(false), m_comPort(0), m_motionState(STATE_STOPPED), m_timeOutMs(kTimeOutMs) {}

CRobotLink::~CRobotLink() = default;

std::chrono::milliseconds CRobotLink::SettleTime() {
    return kSettleTime;
}

void CRobotLink::SetWriteTimeOut(unsigned long msPerByte) {
    m_timeOutMs = msPerByte;
}

int CRobotLink::Connect(int comPort) {
    const int opened = Open(comPort);
    if (opened != LINK_OK) {
        return opened;
    }
    std::this_thread::sleep_for(kSettleTime);
    return SendStops();
}

int CRobotLink::Open(int comPort) {
    if (comPort < kFirstPort || comPort > kLastPort) {
        return LINK_BAD_PORT;
    }
    if (m_connected || m_opened) {
        m_comms.Deinstall();
    }
    m_connected = false;
    m_opened = false;
    m_comPort = comPort;

    char mode[64];
    std::snprintf(mode, sizeof mode, "COM%d: baud=115200 parity=N data=8 stop=1", comPort);
    if (m_comms.SetCommPort(mode) != CERR_NONE) {
        return LINK_OPEN_FAILED;
    }
    m_comms.SetTimeOut(m_timeOutMs);
    m_opened = true;
    return LINK_OK;
}

void CRobotLink::Close() {
    if (m_connected || m_opened) {
        m_comms.Deinstall();
    }
    m_connected = false;
    m_opened = false;
}

int CRobotLink::SendStops() {
    if (!m_opened) {
        return LINK_NOT_CONNECTED;
    }
    m_opened = false;
    m_connected = true;
    for (int i = 0; i < 3; ++i) {
        const int result = SendCommand(STOP);
        if (result != LINK_OK) {
            return result;
        }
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
    // One write per command. The robot never answers, so a write that went out whole is all
    // the link can know; anything less means the line is gone.
    const int result = m_comms.Write(entry.bytes, entry.count);
    if (result != CERR_NONE || m_comms.GetNumWritten() != entry.count) {
        m_comms.Deinstall();
        m_connected = false;
        return LINK_WRITE_FAILED;
    }
    m_motionState = entry.state;
    return LINK_OK;
}

MotionState CRobotLink::GetMotionState() const {
    return m_motionState;
}
