// Read and write loops that follow COMMTIMEOUTS with poll.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>

#include "platform/linux/linux_io.h"

namespace commapi::linux_detail {

namespace {

// How often a wait without its own wake-up descriptor looks for a reason to stop.
constexpr int kFallbackSliceMs = 10;

// The kernel tells nobody when the output queue runs empty, so a drain looks again after a
// pause that grows: a short command ends promptly, a long drain costs few wake-ups.
constexpr int kFirstDrainLookMs = 1;
constexpr int kLongestDrainLookMs = 32;

// Longer than this counts as no time-out at all; keeps the clock arithmetic in range.
constexpr std::uint64_t kForeverMs = std::uint64_t{1} << 40;

std::optional<Clock::time_point> TotalDeadline(Clock::time_point start, DWORD multiplier,
                                               DWORD constant, DWORD count) {
    if (multiplier == 0 && constant == 0) {
        return std::nullopt;
    }
    const std::uint64_t ms = std::uint64_t{multiplier} * count + constant;
    if (ms >= kForeverMs) {
        return std::nullopt;
    }
    return start + std::chrono::milliseconds(ms);
}

// Milliseconds until deadline for poll, rounded up; 0 once it has passed.
int MsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

// Why a wake-up concerns this transfer: the port is closing or the transfer was purged.
bool Aborted(PortObject& port, Lane lane, const TransferStart& start) {
    return port.closing.load() || port.abortGeneration[lane].load() != start.abortGeneration;
}

bool IsReadAll(const COMMTIMEOUTS& t) {
    return t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
           t.ReadTotalTimeoutConstant == 0;
}

bool IsFirstByte(const COMMTIMEOUTS& t) {
    return t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
           t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
}

// The calling thread's wake-up descriptor, made at its first wait and kept for its lifetime
// rather than made and closed for every wait; -1 when none can be had.
class ThreadWake {
public:
    ThreadWake() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~ThreadWake() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ThreadWake(const ThreadWake&) = delete;
    ThreadWake& operator=(const ThreadWake&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

int ThreadWakeFd() {
    thread_local ThreadWake wake;
    return wake.fd();
}

DWORD HangUpError() {
    return ERROR_GEN_FAILURE;
}

// Waits until the driver has sent what it holds, so a finished write means the line took the
// bytes and a purge right after it cannot throw them away. The write's time-out bounds the
// wait; when it runs out, done drops by what is still queued, since a close or purge would
// throw that away. A purge or close ends the wait as aborted. A pty reports an empty queue.
DWORD DrainOutput(PortObject& port, const TransferStart& start,
                  const std::optional<Clock::time_point>& deadline, bool canWait, DWORD& done) {
    int lookMs = kFirstDrainLookMs;
    for (int queued; (queued = port.outputQueue(port.fd)) > 0;) {
        if (!canWait) {
            return ERROR_IO_PENDING;
        }
        int timeoutMs = lookMs;
        if (deadline) {
            const int left = MsUntil(*deadline);
            if (left == 0) {
                done -= std::min(done, static_cast<DWORD>(queued));
                return ERROR_SUCCESS;
            }
            timeoutMs = std::min(timeoutMs, left);
        }
        short revents = 0;
        WaitForPort(port, kWriteLane, 0, timeoutMs, revents,
                    [&] { return Aborted(port, kWriteLane, start); });
        if (Aborted(port, kWriteLane, start)) {
            return ERROR_OPERATION_ABORTED;
        }
        if (revents & (POLLHUP | POLLERR)) {
            return HangUpError();  // what is still queued will never leave
        }
        lookMs = std::min(lookMs * 2, kLongestDrainLookMs);
    }
    return ERROR_SUCCESS;
}

}  // namespace

TransferStart BeginTransfer(PortObject& port, Lane lane) {
    TransferStart start{Clock::now(), port.abortGeneration[lane].load(), {}};
    std::lock_guard lock(port.mutex);
    start.timeouts = port.timeouts;
    return start;
}

WaitResult WaitForPort(PortObject& port, Lane lane, short events, int timeoutMs, short& revents,
                       const std::function<bool()>& stop) {
    revents = 0;
    const int wake = ThreadWakeFd();
    if (wake >= 0) {
        port.AddWaiter(lane, wake);
    } else if (timeoutMs < 0 || timeoutMs > kFallbackSliceMs) {
        timeoutMs = kFallbackSliceMs;  // out of descriptors: look at stop now and then instead
    }
    WaitResult result = WaitResult::Woken;
    if (!stop()) {
        pollfd fds[2] = {{port.fd, events, 0}, {wake, POLLIN, 0}};  // poll skips a -1
        // A signal restarts the wait with what is left, so frequent signals cannot stretch it.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        int n;
        for (;;) {
            n = poll(fds, 2, timeoutMs);
            if (n >= 0 || errno != EINTR) {
                break;
            }
            if (timeoutMs > 0) {
                timeoutMs = MsUntil(deadline);
            }
        }
        revents = fds[0].revents;
        result = (fds[1].revents & POLLIN) ? WaitResult::Woken
                 : n > 0                   ? WaitResult::Ready
                                           : WaitResult::TimedOut;
    }
    if (wake >= 0) {
        port.RemoveWaiter(lane, wake);
        if (result == WaitResult::Woken) {
            // Emptied for the thread's next wait. A wake-up that came after poll returned
            // stays behind and only ends that next wait early, which its caller looks past.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(wake, &count, sizeof count);
        }
    }
    return result;
}

DWORD ReadTransfer(PortObject& port, unsigned char* buffer, DWORD count, const TransferStart& start,
                   DWORD& done, bool canWait) {
    const COMMTIMEOUTS& t = start.timeouts;
    const bool readAll = IsReadAll(t);
    const bool firstByte = IsFirstByte(t);
    const std::optional<Clock::time_point> total =
        firstByte
            ? std::optional(start.when + std::chrono::milliseconds(t.ReadTotalTimeoutConstant))
            : TotalDeadline(start.when, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                            count);
    const bool useInterval = !firstByte && !readAll && t.ReadIntervalTimeout != 0;
    Clock::time_point lastByte = start.when;
    bool hungUp = false;

    while (done < count) {
        const long n = ReadInput(port, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            lastByte = Clock::now();
            if (firstByte) {
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return done > 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
        }
        // Nothing to read. With VMIN 0 a tty reads 0 bytes both when idle and when hung up,
        // so only poll can tell the two apart.
        if (hungUp) {
            return done > 0 ? ERROR_SUCCESS : HangUpError();
        }
        std::optional<Clock::time_point> deadline = total;
        if (useInterval && done > 0) {
            const auto gap = lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout);
            deadline = deadline ? std::min(*deadline, gap) : gap;
        }
        const int timeoutMs = readAll ? 0 : deadline ? MsUntil(*deadline) : -1;
        if (timeoutMs != 0 && !canWait) {
            return ERROR_IO_PENDING;
        }
        short revents = 0;
        const WaitResult waited = WaitForPort(port, kReadLane, POLLIN, timeoutMs, revents,
                                              [&] { return Aborted(port, kReadLane, start); });
        if (waited == WaitResult::Woken && Aborted(port, kReadLane, start)) {
            return ERROR_OPERATION_ABORTED;
        }
        if (revents & (POLLHUP | POLLERR)) {
            hungUp = true;  // read once more for what the line still holds
        } else if (waited == WaitResult::TimedOut && timeoutMs == 0) {
            break;
        }
    }
    return ERROR_SUCCESS;
}

DWORD WriteTransfer(PortObject& port, const unsigned char* data, DWORD count,
                    const TransferStart& start, DWORD& done, bool canWait) {
    const COMMTIMEOUTS& t = start.timeouts;
    const std::optional<Clock::time_point> total = TotalDeadline(
        start.when, t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, count);
    bool lineReportedTrouble = false;
    while (done < count) {
        const ssize_t n = ::write(port.fd, data + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            lineReportedTrouble = false;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return ErrorFromErrno(errno);
        }
        if (lineReportedTrouble) {
            return HangUpError();  // poll said hang-up yet the write still cannot go on
        }
        if (!canWait) {
            return ERROR_IO_PENDING;
        }
        const int timeoutMs = total ? MsUntil(*total) : -1;
        if (timeoutMs == 0) {
            return ERROR_SUCCESS;  // cut short by the time-out
        }
        short revents = 0;
        const WaitResult waited = WaitForPort(port, kWriteLane, POLLOUT, timeoutMs, revents,
                                              [&] { return Aborted(port, kWriteLane, start); });
        if (waited == WaitResult::Woken && Aborted(port, kWriteLane, start)) {
            return ERROR_OPERATION_ABORTED;
        }
        lineReportedTrouble = (revents & (POLLHUP | POLLERR)) != 0;
    }
    return done > 0 ? DrainOutput(port, start, total, canWait, done) : ERROR_SUCCESS;
}

}  // namespace commapi::linux_detail
