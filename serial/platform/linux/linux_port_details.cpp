// A port's device as sysfs describes it: the tty's class entry, the device a driver bound it
// to, and for a USB adapter the USB device above that, with its ids and strings. Read from
// files only; the device itself is never opened.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/linux_port_map.h"
#include "platform/linux/linux_probe.h"
#include "platform/port_description.h"

namespace commapi {

using namespace linux_detail;

namespace {

// Where sysfs is: /sys, or a stand-in tree that tests name in COMMS_SYSFS_ROOT.
std::string SysfsRoot() {
    const char* root = getenv("COMMS_SYSFS_ROOT");
    return root && *root ? root : "/sys";
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The first line of a sysfs attribute without its line end; empty when it cannot be read.
std::string Attribute(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "re")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, file)) {
            text = buffer;
        }
        std::fclose(file);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

unsigned HexAttribute(const std::string& path) {
    const std::string text = Attribute(path);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    return !text.empty() && end && *end == '\0' && value <= 0xFFFF ? static_cast<unsigned>(value)
                                                                   : 0;
}

// The tty's own entry: by device number, the way the kernel indexes it, else by name (a
// device node that is not a character device has no number to go by).
std::string TtyEntry(const std::string& root, const std::string& openPath, const struct stat& st,
                     bool statOk) {
    if (statOk && S_ISCHR(st.st_mode)) {
        const std::string byNumber =
            RealPath(root + "/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                     std::to_string(minor(st.st_rdev)));
        if (!byNumber.empty()) {
            return byNumber;
        }
    }
    const std::string device = RealPath(openPath);
    const std::size_t slash = device.rfind('/');
    if (device.empty() || slash == std::string::npos) {
        return {};
    }
    return RealPath(root + "/class/tty/" + device.substr(slash + 1));
}

// The kernel's names for the UART types it reports in a tty's "type" (serial_core.h).
const char* UartName(int type) {
    switch (type) {
        case 1:
            return "8250 UART";
        case 2:
            return "16450 UART";
        case 3:
            return "16550 UART";
        case 4:
            return "16550A UART";
        case 6:
            return "16650 UART";
        case 7:
            return "16650V2 UART";
        case 8:
            return "16750 UART";
        case 10:
            return "16C950 UART";
        case 11:
            return "16654 UART";
        case 12:
            return "16850 UART";
        default:
            return nullptr;
    }
}

// The USB device at or above dir, inside root: the first with a vendor id. Empty for none.
std::string UsbDeviceAbove(std::string dir, const std::string& root) {
    while (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 &&
           dir[root.size()] == '/') {
        if (Exists(dir + "/idVendor")) {
            return dir;
        }
        dir.erase(dir.rfind('/'));
    }
    return {};
}

}  // namespace

void DescribeCommPort(int number, CommPortDetails& details) {
    DWORD error = ERROR_SUCCESS;
    const std::optional<PortPath> path = ResolvePort(number, error);
    if (!path) {
        return;
    }
    struct stat st {};
    const bool statOk = stat(path->openPath.c_str(), &st) == 0;
    const std::string root = RealPath(SysfsRoot());
    const std::string tty =
        root.empty() ? std::string() : TtyEntry(root, path->openPath, st, statOk);
    const std::string device = tty.empty() ? std::string() : RealPath(tty + "/device");
    if (device.empty()) {
        if (statOk && S_ISCHR(st.st_mode) && IsPseudoTerminalSlave(st)) {
            details.description = "pseudo-terminal";
        }
        return;
    }
    const std::string usb = UsbDeviceAbove(device, root);
    if (!usb.empty()) {
        details.usb = true;
        details.vendorId = HexAttribute(usb + "/idVendor");
        details.productId = HexAttribute(usb + "/idProduct");
        details.serialNumber = Attribute(usb + "/serial");
        details.manufacturer = Attribute(usb + "/manufacturer");
        details.product = Attribute(usb + "/product");
        return;
    }
    const std::string type = Attribute(tty + "/type");
    if (const char* uart = type.empty() ? nullptr : UartName(std::atoi(type.c_str()))) {
        details.description = uart;
    }
}

}  // namespace commapi
