// SetCommMask and WaitCommEvent: a blocking wait for received bytes that a new mask ends.

#include <poll.h>
#include <sys/ioctl.h>

#include "platform/linux/linux_io.h"

namespace commapi {

using namespace linux_detail;

namespace {

bool BytesWaiting(int fd) {
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

// Waits until a watched event happens or the mask changes; *mask gets what happened.
DWORD WaitForCommEvent(PortObject& port, DWORD watched, unsigned generation, DWORD& happened) {
    happened = 0;
    if (watched == 0) {
        return ERROR_SUCCESS;  // the mask went to 0 before the wait began
    }
    const bool wantBytes = (watched & EV_RXCHAR) != 0;
    for (;;) {
        if (port.closing.load()) {
            return ERROR_OPERATION_ABORTED;
        }
        if (port.maskGeneration.load() != generation) {
            return ERROR_SUCCESS;
        }
        if (wantBytes && BytesWaiting(port.fd)) {
            happened = EV_RXCHAR;
            return ERROR_SUCCESS;
        }
        short revents = 0;
        const WaitResult waited = WaitForPort(
            port, kEventLane, wantBytes ? POLLIN : 0, -1, revents,
            [&] { return port.closing.load() || port.maskGeneration.load() != generation; });
        if (waited == WaitResult::Woken) {
            continue;
        }
        if ((revents & (POLLHUP | POLLERR)) && !BytesWaiting(port.fd)) {
            // Hung up: fail, so the caller pauses instead of spinning on the dead line.
            return ERROR_GEN_FAILURE;
        }
    }
}

}  // namespace

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    {
        std::lock_guard lock(port->mutex);
        port->commMask = mask;
        port->maskGeneration.fetch_add(1);
    }
    port->Wake(kEventLane);
    return TRUE;
}

BOOL WaitCommEvent(HANDLE handle, DWORD* mask, OVERLAPPED* overlapped) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (!mask) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD watched = 0;
    unsigned generation = 0;
    {
        std::lock_guard lock(port->mutex);
        watched = port->commMask;
        generation = port->maskGeneration.load();
    }
    *mask = 0;
    // A wait that can end at once needs no background worker.
    const bool ready = watched == 0 || ((watched & EV_RXCHAR) && BytesWaiting(port->fd));
    if (!overlapped || !port->overlapped || ready) {
        DWORD happened = 0;
        const DWORD error = WaitForCommEvent(*port, watched, generation, happened);
        *mask = happened;
        if (overlapped) {
            MarkPending(overlapped);
            Complete(*port, overlapped, error, 0);
        }
        return error == ERROR_SUCCESS ? TRUE : Fail(error);
    }
    MarkPending(overlapped);
    PortObject* raw = port.get();
    const bool started = RunInBackground(port, [raw, mask, watched, generation, overlapped] {
        DWORD happened = 0;
        const DWORD error = WaitForCommEvent(*raw, watched, generation, happened);
        *mask = happened;
        Complete(*raw, overlapped, error, 0);
    });
    if (!started) {
        Complete(*port, overlapped, ERROR_OPERATION_ABORTED, 0);
        return Fail(ERROR_OPERATION_ABORTED);
    }
    return Fail(ERROR_IO_PENDING);
}

}  // namespace commapi
