/*
 * Finds a serial adapter's product name by resolving its tty entry in sysfs and climbing the
 * parent directories until one has a non-empty product file.
 */
#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "port_adapter.h"

namespace {

// A missing file gives an empty string, just like an empty first line.
std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

std::string UsbAdapterName(const std::string& devicePath, const std::string& sysfsRoot) {
    const std::string device = RealPath(devicePath);
    const std::size_t slash = device.rfind('/');
    if (device.empty() || slash == std::string::npos) {
        return {};
    }
    // The tty's device is the adapter's interface; the USB device above it names the product.
    const std::string root = RealPath(sysfsRoot);
    std::string dir = RealPath(sysfsRoot + "/class/tty/" + device.substr(slash + 1) + "/device");
    if (root.empty() || dir.empty()) {
        return {};
    }
    // From .../1-2/1-2:1.0/ttyUSB0 the climb reaches .../1-2, which holds the product file. It
    // stops at the root, so nothing outside sysfsRoot is read.
    while (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0) {
        const std::string product = FirstLine(dir + "/product");
        if (!product.empty()) {
            return product;
        }
        dir.erase(dir.rfind('/'));
    }
    return {};
}
