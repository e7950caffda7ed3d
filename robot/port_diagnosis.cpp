#include "port_diagnosis.h"

#include "platform/comm_api.h"
#include "robot_link.h"

using namespace commapi;

PortFailure DiagnosePortFailure(int comPort, int linkResult) {
    PortFailure failure;
    failure.comPort = comPort;
    failure.linkResult = linkResult;
    if (linkResult != LINK_OPEN_FAILED) {
        return failure;
    }
    failure.lastError = GetLastError();

    const std::string name = "COM" + std::to_string(comPort);
    char path[1024] = {};
    if (QueryDosDeviceA(name.c_str(), path, sizeof path) != 0) {
        failure.devicePath = path;
    }
    if (failure.lastError == ERROR_ACCESS_DENIED && !failure.devicePath.empty()) {
        failure.accessHint = DeviceAccessHint(failure.devicePath);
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
    const std::string name = "COM" + std::to_string(failure.comPort);
    if (failure.devicePath.empty()) {
        return name + " is not mapped to any device on this computer.";
    }
    const std::string device = name + " is " + failure.devicePath;
    std::string text;
    switch (failure.lastError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            text = device + ", which does not exist. Is the robot's cable plugged in?";
            break;
        case ERROR_ACCESS_DENIED:
            text = device + ", which you are not allowed to open.";
            break;
        case ERROR_SHARING_VIOLATION:
            text = device + ", which another program is using.";
            break;
        default:
            text = device + "; the system reported error " + std::to_string(failure.lastError) +
                   " while opening it.";
            break;
    }
    if (!failure.accessHint.empty()) {
        text += " " + failure.accessHint;
    }
    return text;
}
