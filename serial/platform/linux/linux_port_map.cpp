// Maps port numbers to devices: the port directory first, then the built-in table.

#include "platform/linux/linux_port_map.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/comm_api.h"
#include "platform/linux/linux_handles.h"

namespace commapi {

namespace linux_detail {

// Turns a port name into a number from 1 to 255 and the number into device paths. ResolvePort
// looks for a COMn entry in the ports directory and, unless COMMS_PORTS_DIR names that directory,
// falls back to a fixed table of device families. QueryDosDeviceA and GetPortsDirectoryA copy the
// results into caller buffers and return 0 with an error set on failure.
std::optional<int> ParsePortName(const char* name, bool allowDevicePrefix) {
    if (!name) {
        return std::nullopt;
    }
    if (allowDevicePrefix && std::strncmp(name, "\\\\.\\", 4) == 0) {
        name += 4;
    }
    if (std::strncmp(name, "COM", 3) != 0) {
        return std::nullopt;
    }
    const char* digits = name + 3;
    if (*digits < '1' || *digits > '9') {
        return std::nullopt;  // empty, or a leading zero
    }
    int number = 0;
    for (const char* p = digits; *p; ++p) {
        // A fourth digit ends the parse, so the number cannot overflow: COM1234 is refused at the
        // 4.
        if (*p < '0' || *p > '9' || p - digits >= 3) {
            return std::nullopt;
        }
        number = number * 10 + (*p - '0');
    }
    if (number > 255) {
        return std::nullopt;
    }
    return number;
}

namespace {

// A variable set to an empty string counts as unset. ResolvePort also uses this result to decide
// whether the built-in table may answer.
const char* ExplicitPortsDirectory() {
    const char* explicitDir = getenv("COMMS_PORTS_DIR");
    return explicitDir && *explicitDir ? explicitDir : nullptr;
}

}  // namespace

// The first variable that is set and not empty wins. An empty result makes ResolvePort skip the
// directory lookup.
std::string PortsDirectory() {
    if (const char* explicitDir = ExplicitPortsDirectory()) {
        return explicitDir;
    }
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        return std::string(config) + "/comms/ports";
    }
    const char* home = getenv("HOME");
    if (home && *home) {
        return std::string(home) + "/.config/comms/ports";
    }
    return {};
}

namespace {

std::optional<std::string> BuiltInDevice(int number) {
    static const char* const kFamilies[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    // Each family covers 32 numbers: port 33 gives family 1 and index 0, so /dev/ttyUSB0, while
    // port 97 gives family 3 and has no device.
    const int family = (number - 1) / 32;
    if (family >= 3) {
        return std::nullopt;
    }
    return std::string(kFamilies[family]) + std::to_string((number - 1) % 32);
}

// Where a symbolic link points, made absolute against the link's own directory.
std::string LinkTarget(const std::string& dir, const std::string& link) {
    char target[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) {
        return link;
    }
    target[n] = '\0';
    return target[0] == '/' ? std::string(target) : dir + "/" + target;
}

}  // namespace

// The error is written just on failure, so a caller must not read it after success.
std::optional<PortPath> ResolvePort(int number, DWORD& error) {
    const std::string dir = PortsDirectory();
    if (!dir.empty()) {
        const std::string entry = dir + "/COM" + std::to_string(number);
        struct stat st {};
        // lstat looks at the link itself, so a dangling link still counts as an entry.
        if (lstat(entry.c_str(), &st) == 0) {
            // The entry wins even when it leads nowhere: the port is then missing.
            return PortPath{entry, S_ISLNK(st.st_mode) ? LinkTarget(dir, entry) : entry};
        }
        // Only a missing entry or directory lets the built-in table answer.
        if (errno != ENOENT) {
            error = ERROR_PATH_NOT_FOUND;
            return std::nullopt;
        }
    }
    if (ExplicitPortsDirectory() == nullptr) {
        if (std::optional<std::string> device = BuiltInDevice(number)) {
            return PortPath{*device, *device};
        }
    }
    error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
}

}  // namespace linux_detail

using namespace linux_detail;

DWORD GetPortsDirectoryA(char* buffer, DWORD size) {
    const std::string dir = PortsDirectory();
    // The size must exceed the length to leave room for the terminator: a 10-character path needs
    // 11 bytes.
    if (dir.empty() || buffer == nullptr || size <= dir.size()) {
        Fail(dir.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<DWORD>(dir.size());
}

DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD max) {
    const std::optional<int> number = ParsePortName(deviceName, false);
    DWORD error = ERROR_FILE_NOT_FOUND;
    const std::optional<PortPath> path = number ? ResolvePort(*number, error) : std::nullopt;
    if (!path) {
        Fail(error);
        return 0;
    }
    const std::string& device = path->devicePath;
    // The result ends in two terminators, both counted: /dev/ttyS0 has 10 characters and needs 12.
    const DWORD needed = static_cast<DWORD>(device.size() + 2);
    if (!targetPath || max < needed) {
        Fail(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(targetPath, device.c_str(), device.size() + 1);
    targetPath[device.size() + 1] = '\0';
    return needed;
}

}  // namespace commapi
