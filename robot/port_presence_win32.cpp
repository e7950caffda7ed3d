#include "port_presence.h"

// Windows names a COM port only while its device is there.
std::string PortDeviceSignature(int comPort) {
    return PortDevicePath(comPort);
}
