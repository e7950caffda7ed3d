/*
 * Turns the exit signals into data on a signalfd, which a poll loop can watch beside its other
 * descriptors.
 */
#include "exit_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t ExitSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

ExitSignals::ExitSignals() {
    const sigset_t set = ExitSet();
    // Blocking comes first, since an unblocked signal would take its default action instead of
    // waiting to be read.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0) {
        m_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
}

ExitSignals::~ExitSignals() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int ExitSignals::Take() {
    signalfd_siginfo info{};
    // The descriptor is non-blocking, so with no signal pending the read fails at once.
    if (m_fd < 0 || ::read(m_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
        return 0;
    }
    return static_cast<int>(info.ssi_signo);
}
