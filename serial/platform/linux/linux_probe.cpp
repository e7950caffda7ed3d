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
#include "platform/linux/linux_probe.h"

namespace commapi {

using namespace linux_detail;

namespace linux_detail {

bool IsPseudoTerminalSlave(const struct stat& st) {
    // The kernel numbers pseudo-terminal slaves from major 136 to 143.
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string SysfsNode(dev_t device) {
    return "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

}  // namespace

bool IsTtyClass(dev_t device) {
    if (!Exists("/sys/dev/char")) {
        return true;
    }
    char subsystem[PATH_MAX];
    return realpath((SysfsNode(device) + "/subsystem").c_str(), subsystem) &&
           std::strcmp(subsystem, "/sys/class/tty") == 0;
}

bool IsDriverTty(dev_t device) {
    if (!Exists("/sys/dev/char")) {
        return true;
    }
    const std::string node = SysfsNode(device);
    if (!IsTtyClass(device) || !Exists(node + "/device")) {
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

// The kernel lists every lock in /proc/locks by the file's device and inode:
//   "1: FLOCK  ADVISORY  WRITE 1234 00:1b:3 0 EOF"; lines with "->" are waiters, not holders.
long LockHolder(const struct stat& st) {
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) {
        return -1;
    }
    long holder = -1;
    char line[256];
    while (holder < 0 && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {};
        long pid = 0;
        unsigned devMajor = 0;
        unsigned devMinor = 0;
        unsigned long inode = 0;
        // Only flock locks keep an exclusive flock out; POSIX record locks do not.
        if (std::strstr(line, "->") == nullptr &&
            std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &devMajor, &devMinor,
                        &inode) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && devMajor == major(st.st_dev) &&
            devMinor == minor(st.st_dev) && inode == st.st_ino) {
            holder = pid > 0 ? pid : 0;
        }
    }
    std::fclose(locks);
    return holder;
}

}  // namespace linux_detail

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
    return LockHolder(st) >= 0 ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

}  // namespace commapi
