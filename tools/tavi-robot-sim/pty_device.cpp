/*
 * Opens a pty master, unlocks its slave and holds one slave descriptor for as long as the object
 * lives. Open fills the object step by step and returns it only when the line is set up. On a
 * failure the destructor closes what was opened so far, telling it by descriptors that are no
 * longer -1.
 */
#include "pty_device.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it must come directly after the call that failed.
std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool SetRobotLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    // The character size is a field of several bits, so it is cleared before CS8 is set. Clearing
    // the other flags gives no parity, one stop bit and no hardware flow control.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

std::unique_ptr<PtyDevice> PtyDevice::Open(std::string& error) {
    std::unique_ptr<PtyDevice> pty(new PtyDevice);
    // O_NOCTTY keeps the pty from becoming the controlling terminal of this process.
    pty->m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (pty->m_master < 0) {
        error = Failure("posix_openpt");
        return nullptr;
    }
    if (grantpt(pty->m_master) != 0 || unlockpt(pty->m_master) != 0) {
        error = Failure("unlockpt");
        return nullptr;
    }
    char name[128];
    if (ptsname_r(pty->m_master, name, sizeof name) != 0) {
        error = Failure("ptsname_r");
        return nullptr;
    }
    pty->m_slavePath = name;
    pty->m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (pty->m_slaveKeeper < 0) {
        error = Failure(name);
        return nullptr;
    }
    if (!SetRobotLine(pty->m_slaveKeeper) || !SetRobotLine(pty->m_master)) {
        error = Failure("setting the line of the pty");
        return nullptr;
    }
    return pty;
}

PtyDevice::~PtyDevice() {
    if (m_slaveKeeper >= 0) {
        ::close(m_slaveKeeper);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}
