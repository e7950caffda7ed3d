// Preloaded into libserialport_peer: a pty has no modem lines and refuses the requests for
// them, which libserialport makes on every open. Where the driver refuses, this answers as a
// port whose lines hold what was last set (DTR, RTS, CTS, DSR and DCD up to begin with).

#include <dlfcn.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

bool IsModemRequest(unsigned long request) {
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

int Emulate(unsigned long request, int* bits) {
    static std::atomic<int> lines{TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD};
    if (bits == nullptr) {
        errno = EFAULT;
        return -1;
    }
    switch (request) {
        case TIOCMGET:
            *bits = lines.load();
            break;
        case TIOCMSET:
            lines.store(*bits);
            break;
        case TIOCMBIS:
            lines.fetch_or(*bits);
            break;
        default:
            lines.fetch_and(~*bits);
            break;
    }
    return 0;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static const auto real = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = real(fd, request, argument);
    if (result < 0 && (errno == ENOTTY || errno == EINVAL) && IsModemRequest(request)) {
        return Emulate(request, static_cast<int*>(argument));
    }
    return result;
}
