#include <sys/stat.h>

#include "platform/comm_api.h"
#include "port_presence.h"

std::string PortDeviceSignature(int comPort) {
    const std::string path = PortDevicePath(comPort);
    struct stat device {};
    if (path.empty() || stat(path.c_str(), &device) != 0) {
        return {};
    }
    std::string signature =
        path + ' ' + std::to_string(device.st_rdev) + ' ' + std::to_string(device.st_ino);
    // The port directory's link to the device may be replaced while the node it names is
    // reused (ptys are): the link itself counts too. Not the device's own times, which every
    // transfer moves.
    char directory[1024] = {};
    if (commapi::GetPortsDirectoryA(directory, sizeof directory) == 0) {
        return signature;
    }
    const std::string link = std::string(directory) + "/COM" + std::to_string(comPort);
    struct stat entry {};
    if (lstat(link.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        signature += ' ' + std::to_string(entry.st_ino) + ' ' +
                     std::to_string(entry.st_mtim.tv_sec) + '.' +
                     std::to_string(entry.st_mtim.tv_nsec);
    }
    return signature;
}
