// LD_PRELOAD helper for running the Windows serial tests under Wine against pseudo-terminals.
// Wine's serial event wait reads the modem lines of the device; a pty has none and fails those
// ioctls, which ends every wait at once. This answers them on ttys as a null-modem cable with
// all lines up would, and passes every other call through untouched.

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

IoctlFn RealIoctl() {
    static const IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

bool IsModemLineRequest(unsigned long request) {
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

constexpr int kLinesUp = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);

    const int result = RealIoctl()(fd, request, argument);
    if (result == 0 || !IsModemLineRequest(request)) {
        return result;
    }
    const int savedErrno = errno;
    if ((savedErrno != EINVAL && savedErrno != ENOTTY) || !isatty(fd)) {
        errno = savedErrno;
        return result;
    }
    if (request == TIOCMGET && argument != nullptr) {
        *static_cast<int*>(argument) = kLinesUp;
    }
    return 0;
}
