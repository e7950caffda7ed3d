// QueryCommPortA: whether a port could be opened now, decided without opening its device. An
// open raises DTR and RTS and the close drops them, which resets boards that use DTR as their
// reset line, so listing ports must never open one.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/linux_handles.h"
#include "platform/linux/linux_port_map.h"

namespace commapi {

using namespace linux_detail;

namespace {

bool IsPseudoTerminalSlave(const struct stat& st) {
    // The kernel numbers pseudo-terminal slaves from major 136 to 143.
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A tty that a driver binds to a device: a UART the kernel found, a USB adapter. Virtual
// consoles, /dev/tty and other character devices have no device behind them in sysfs. Without
// sysfs there is nothing to ask, and any character device passes.
bool IsDriverTty(dev_t device) {
    if (!Exists("/sys/dev/char")) {
        return true;
    }
    const std::string node =
        "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char subsystem[PATH_MAX];
    if (!realpath((node + "/subsystem").c_str(), subsystem) ||
        std::strcmp(subsystem, "/sys/class/tty") != 0 || !Exists(node + "/device")) {
        return false;
    }
    // A UART the kernel reserved but found no hardware for has type 0 (PORT_UNKNOWN).
    if (std::FILE* type = std::fopen((node + "/type").c_str(), "re")) {
        int value = -1;
        const bool read = std::fscanf(type, "%d", &value) == 1;
        std::fclose(type);
        return !read || value != 0;
    }
    return true;
}

// Whether some open file description holds the flock that CreateFileA takes on this node. The
// kernel lists every lock in /proc/locks by the file's device and inode:
//   "1: FLOCK  ADVISORY  WRITE 1234 00:1b:3 0 EOF"; lines with "->" are waiters, not holders.
bool IsLocked(const struct stat& st) {
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) {
        return false;
    }
    bool held = false;
    char line[256];
    while (!held && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {};
        unsigned devMajor = 0;
        unsigned devMinor = 0;
        unsigned long inode = 0;
        if (std::strstr(line, "->") == nullptr &&
            std::sscanf(line, "%*d: %15s %*s %*s %*d %x:%x:%lu", kind, &devMajor, &devMinor,
                        &inode) == 4) {
            // Only flock locks keep an exclusive flock out; POSIX record locks do not.
            held = std::strcmp(kind, "FLOCK") == 0 && devMajor == major(st.st_dev) &&
                   devMinor == minor(st.st_dev) && inode == st.st_ino;
        }
    }
    std::fclose(locks);
    return held;
}

}  // namespace

DWORD QueryCommPortA(const char* portName) {
    const std::optional<int> number = ParsePortName(portName, true);
    DWORD error = ERROR_FILE_NOT_FOUND;
    const std::optional<PortPath> path = number ? ResolvePort(*number, error) : std::nullopt;
    if (!path) {
        return error;
    }
    // The same answers as the open, in the same order: missing, not allowed, not a serial
    // port, held.
    struct stat st {};
    if (stat(path->openPath.c_str(), &st) != 0) {
        return ErrorFromErrno(errno);
    }
    if (faccessat(AT_FDCWD, path->openPath.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        return ErrorFromErrno(errno);
    }
    if (!S_ISCHR(st.st_mode) || !(IsPseudoTerminalSlave(st) || IsDriverTty(st.st_rdev))) {
        return ERROR_FILE_NOT_FOUND;
    }
    return IsLocked(st) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

}  // namespace commapi
