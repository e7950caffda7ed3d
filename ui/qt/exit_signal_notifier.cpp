/*
 * Turns exit signals into a Qt signal by way of a pipe. The handler writes the signal number as
 * one byte, and the notifier on the read end wakes the event loop, where OnReadable emits it. The
 * global write end also marks that an instance is active.
 */
#include "exit_signal_notifier.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler's only way out: write() is safe in a signal handler, Qt is not.
volatile sig_atomic_t g_writeFd = -1;

void OnExitSignal(int signalNumber) {
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeFd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

ExitSignalNotifier::ExitSignalNotifier(QObject* parent) : QObject(parent) {
    int fds[2];
    // A second instance stops here with m_readFd at -1, so its destructor leaves the first one's
    // handlers alone. Non-blocking, so a full pipe cannot hang the handler.
    if (g_writeFd >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readFd = fds[0];
    g_writeFd = fds[1];
    // A handler, not a blocked mask: programs the panel starts (the browser) inherit a mask.
    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        sigaction(number, &action, nullptr);
    }
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignalNotifier::OnReadable);
}

ExitSignalNotifier::~ExitSignalNotifier() {
    if (m_readFd < 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) {
        sigaction(number, &action, nullptr);
    }
    const int writeFd = g_writeFd;
    // Cleared after the handlers are gone, so a later instance can be set up.
    g_writeFd = -1;
    ::close(writeFd);
    ::close(m_readFd);
}

void ExitSignalNotifier::OnReadable() {
    unsigned char byte = 0;
    // Bytes still waiting activate the notifier again.
    if (::read(m_readFd, &byte, 1) == 1) {
        emit exitRequested(byte);
    }
}
