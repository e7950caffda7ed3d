/*
 * Asks the platform layer which device a COM number maps to, without opening it.
 */
#include "port_presence.h"

#include "platform/comm_api.h"

std::string PortDevicePath(int comPort) {
    const std::string name = "COM" + std::to_string(comPort);
    char path[1024] = {};
    if (commapi::QueryDosDeviceA(name.c_str(), path, sizeof path) == 0) {
        return {};
    }
    return path;
}
