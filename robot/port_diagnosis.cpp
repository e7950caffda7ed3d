#include "port_diagnosis.h"

#include "comms_error.h"
#include "platform/comm_api.h"
#include "robot_link.h"

PortFailure DiagnosePortFailure(int comPort, int linkResult) {
    PortFailure failure;
    failure.comPort = comPort;
    failure.linkResult = linkResult;
    if (linkResult == LINK_OPEN_FAILED) {
        failure.lastError = commapi::GetLastError();
    }
    return failure;
}

std::string DescribePortFailure(const PortFailure& failure) {
    if (failure.linkResult == LINK_BAD_PORT) {
        return "Port numbers run from 1 to 255; choose another port with File > Select COM Port.";
    }
    if (failure.linkResult != LINK_OPEN_FAILED) {
        return {};
    }
    // The link reports every failed open alike; the device not opening is what the user can mend.
    const std::string name = "COM" + std::to_string(failure.comPort);
    return CommsErrorText(CERR_OPEN, failure.lastError, name.c_str());
}
