#include <sys/stat.h>

#include "port_presence.h"

std::string PortDeviceSignature(int comPort) {
    const std::string path = PortDevicePath(comPort);
    struct stat device {};
    if (path.empty() || stat(path.c_str(), &device) != 0) {
        return {};
    }
    // A link to the device may be replaced while the node it names is reused (ptys are), so
    // both count; a node made anew has a new change time.
    struct stat entry {};
    lstat(path.c_str(), &entry);
    return path + ' ' + std::to_string(device.st_rdev) + ' ' + std::to_string(device.st_ino) + ' ' +
           std::to_string(device.st_ctim.tv_sec) + '.' + std::to_string(device.st_ctim.tv_nsec) +
           ' ' + std::to_string(entry.st_ino) + ' ' + std::to_string(entry.st_mtim.tv_sec) + '.' +
           std::to_string(entry.st_mtim.tv_nsec);
}
