/*
 * Waits without a timeout on the pty master and the signal descriptor, and prints the lines a
 * SimSession returns for the bytes received. A signal leads to the summary and status 0. A failed
 * poll or read returns 1 without a summary.
 */
#include "headless_loop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "event_text.h"
#include "exit_signals.h"
#include "pty_device.h"
#include "sim_session.h"

namespace {

double Seconds() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is changed; its values are good only for
    // differences.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int RunHeadless(const PtyDevice& pty, ExitSignals& exitSignals, std::FILE* out) {
    SimSession session(Seconds());
    for (;;) {
        pollfd fds[2] = {{pty.master(), POLLIN, 0}, {exitSignals.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "tavi-robot-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        // Signals are looked at before data, so a steady stream of bytes cannot hold up the exit.
        if (fds[1].revents & POLLIN) {
            exitSignals.Take();
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
            // EIO is not fatal below: on Linux a pty master reports it while no slave is open, and
            // a program may still open one.
            if (n > 0) {
                for (const std::string& line :
                     session.Receive(buffer, static_cast<std::size_t>(n), Seconds())) {
                    std::fprintf(out, "%s\n", line.c_str());
                }
                // Lets a reader on a pipe see the lines as they come, not when the buffer fills.
                std::fflush(out);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                std::fprintf(stderr, "tavi-robot-sim: read: %s\n", std::strerror(errno));
                return 1;
            } else if (n <= 0 && !(fds[0].revents & POLLIN)) {
                // A hang-up with nothing to read: wait a little instead of spinning.
                ::poll(nullptr, 0, 50);
            }
        }
    }
    session.Advance(Seconds());
    std::fprintf(out, "end | %s | %s\n", CountsText(session.counts()).c_str(),
                 PoseText(session.pose()).c_str());
    std::fflush(out);
    return 0;
}
