/*
 * Creates pseudo-terminals and publishes their slaves as COM<number> links in a temporary
 * directory named by COMMS_PORTS_DIR. A PtyPort adds its link to the PortsDir it was given and
 * removes it on destruction; it keeps only a reference, so the PortsDir must outlive it. Tests
 * then exchange bytes through the master, while the code under test opens the slave by way of the
 * link.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PortsDir::PortsDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "comms-ports-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw SystemError("mkdtemp");
    }
    m_path = pattern;
    if (const char* old = getenv("COMMS_PORTS_DIR")) {
        m_hadOldValue = true;
        m_oldValue = old;
    }
    setenv("COMMS_PORTS_DIR", m_path.c_str(), 1);
}

PortsDir::~PortsDir() {
    if (m_hadOldValue) {
        setenv("COMMS_PORTS_DIR", m_oldValue.c_str(), 1);
    } else {
        unsetenv("COMMS_PORTS_DIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void PortsDir::Map(int number, const std::string& target) const {
    const std::string link = m_path + "/COM" + std::to_string(number);
    // symlink fails when the name already exists, so an earlier mapping goes first; mapping a
    // number again replaces its target.
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) != 0) {
        throw SystemError("symlink " + link);
    }
}

void PortsDir::Unmap(int number) const {
    unlink((m_path + "/COM" + std::to_string(number)).c_str());
}

PtyPort::PtyPort(const PortsDir& dir, int number) : m_dir(dir), m_number(number) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        throw SystemError("posix_openpt");
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        throw SystemError("ptsname_r");
    }
    m_slavePath = name;
    // Raw on both sides, so the bytes the library writes arrive unchanged.
    termios tio{};
    // On Linux, terminal settings made through the master apply to the slave, so the slave need
    // not be opened here.
    tcgetattr(m_master, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_master, TCSANOW, &tio);
    // The link is made last, so the port name appears only once the pty is unlocked and raw.
    m_dir.Map(number, m_slavePath);
}

PtyPort::~PtyPort() {
    m_dir.Unmap(m_number);
    Close();
}

std::string PtyPort::name() const {
    return "COM" + std::to_string(m_number);
}

std::vector<unsigned char> PtyPort::Read(std::size_t count, int timeoutMs) {
    std::vector<unsigned char> out;
    while (out.size() < count && m_master >= 0) {
        pollfd p{m_master, POLLIN, 0};
        // The time-out starts anew for each piece, so a slow but steady sender can keep the call
        // going longer than timeoutMs in total.
        if (poll(&p, 1, timeoutMs) <= 0) {
            break;
        }
        unsigned char buf[4096];
        // Never asks for more than is still missing, so later bytes stay for the next call: a
        // count of 5000 asks for at most 4096, then 904 if those all came.
        const std::size_t want = std::min(sizeof buf, count - out.size());
        const ssize_t n = ::read(m_master, buf, want);
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<unsigned char> PtyPort::Drain(int quietMs) {
    std::vector<unsigned char> out;
    while (m_master >= 0) {
        pollfd p{m_master, POLLIN, 0};
        // A hang-up without data also wakes poll; checking POLLIN ends the loop then instead of
        // reading.
        if (poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) {
            break;
        }
        unsigned char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

void PtyPort::Write(const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    // A write may take only part of the bytes, so done marks where the next one continues.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            throw SystemError("write to pty master");
        }
        done += static_cast<std::size_t>(n);
    }
}

termios PtyPort::SlaveTermios() const {
    termios tio{};
    if (tcgetattr(m_master, &tio) != 0) {
        throw SystemError("tcgetattr on pty master");
    }
    return tio;
}

void PtyPort::Close() {
    if (m_master >= 0) {
        ::close(m_master);
        // With -1 here a second Close() does nothing, and Read() and Drain() return empty at once.
        m_master = -1;
    }
}
