// CreateFileA for serial ports: name lookup and exclusive open.

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/linux/linux_handles.h"
#include "platform/linux/linux_line.h"
#include "platform/linux/linux_port_map.h"

namespace commapi {

using namespace linux_detail;

namespace {

// A UART the kernel reserved but found no hardware for.
bool IsPhantomUart(int fd) {
    serial_struct info{};
    return ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

// Opens the device exclusively; -1 with the error code set on failure. The lock alone keeps
// other openers out: a tty's exclusive flag would outlive a holder that crashed, and lock out
// its own user's next open for as long as the far end stays open.
int OpenExclusive(const std::string& path, DWORD& error, std::function<void(int fd)>& restoreLine) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return -1;
    }
    if (!isatty(fd) || IsPhantomUart(fd)) {
        ::close(fd);
        error = ERROR_FILE_NOT_FOUND;
        return -1;
    }
    // TIOCEXCL does not stop root, so the lock is what keeps a second opener out.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ErrorFromErrno(errno);
        ::close(fd);
        return -1;
    }
    restoreLine = SaveLine(fd);
    if (!restoreLine) {
        error = ErrorFromErrno(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool IsPseudoTerminal(int fd) {
    struct stat st {};
    // The kernel numbers pseudo-terminal slaves from major 136 to 143.
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

}  // namespace

HANDLE CreateFileA(const char* fileName, DWORD, DWORD, void*, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    const std::optional<int> number = ParsePortName(fileName, true);
    DWORD lookupError = ERROR_FILE_NOT_FOUND;
    const std::optional<PortPath> path = number ? ResolvePort(*number, lookupError) : std::nullopt;
    if (!path) {
        Fail(lookupError);
        return INVALID_HANDLE_VALUE;
    }
    if (creationDisposition != OPEN_EXISTING) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    std::function<void(int fd)> restoreLine;
    const int fd = OpenExclusive(path->openPath, error, restoreLine);
    if (fd < 0) {
        Fail(error);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<PortObject> port;
    try {
        port = std::make_shared<PortObject>(fd, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    port->pseudoTerminal = IsPseudoTerminal(fd);
    // Closing puts back the settings the open found.
    port->restoreLine = std::move(restoreLine);
    if (port->pseudoTerminal) {
        // What a pty is handed goes straight to its peer: its output queue is always empty,
        // so there is no need to ask the driver on every status call and write.
        port->outputQueue = [](int) { return 0; };
    }
    // Errors from before the open are not this handle's to report.
    ResetErrorCounters(*port);
    HANDLE handle = Register(std::move(port));
    if (!handle) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

BOOL SetupComm(HANDLE handle, DWORD, DWORD) {
    // The kernel sizes a tty's queues itself.
    return FindPort(handle) ? TRUE : FALSE;
}

}  // namespace commapi
