// SetCommMask and WaitCommEvent: a blocking wait for received bytes that a new mask ends.

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/linux/linux_io.h"

namespace commapi {

using namespace linux_detail;

namespace {

// Tells the threads that may wait for a pending event wait that nobody runs it now: those on
// its event and those waiting for its result. Called without the port's lock; event is read
// while the record was still known to be pending.
void OfferEventWait(PortObject& port, HANDLE event) {
    port.completed.notify_all();
    if (std::shared_ptr<Object> found = Find(event); found && found->kind == Kind::Event) {
        static_cast<EventObject&>(*found).Nudge();
    }
}

// Waits until a watched event happens or the mask changes; *mask gets what happened. With a
// timeoutMs of 0 or more, ERROR_IO_PENDING says the time ran out first.
DWORD WaitForCommEvent(PortObject& port, DWORD watched, unsigned generation, DWORD& happened,
                       int timeoutMs = -1) {
    happened = 0;
    if (watched == 0) {
        return ERROR_SUCCESS;  // the mask went to 0 before the wait began
    }
    const bool wantBytes = (watched & EV_RXCHAR) != 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (port.closing.load()) {
            return ERROR_OPERATION_ABORTED;
        }
        if (port.maskGeneration.load() != generation) {
            return ERROR_SUCCESS;
        }
        // Bytes taken in by an earlier wait and not read yet are there already; while a
        // stream flows, the device is read first and polled only once it is found empty.
        if (wantBytes && FillFlowingInput(port)) {
            happened = EV_RXCHAR;
            return ERROR_SUCCESS;
        }
        int leftMs = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            leftMs = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        // Bytes already there make poll return at once, so the queue is asked only after it.
        short revents = 0;
        const WaitResult waited = WaitForPort(
            port, kEventLane, wantBytes ? POLLIN : 0, leftMs, revents,
            [&] { return port.closing.load() || port.maskGeneration.load() != generation; });
        if (waited == WaitResult::Woken) {
            continue;
        }
        // The bytes that ended the wait are taken in at once, so the count and the read that
        // follow find them without asking the device. A hung-up line may still hold some.
        if (wantBytes && (revents & (POLLIN | POLLHUP | POLLERR)) && FillInput(port)) {
            happened = EV_RXCHAR;
            return ERROR_SUCCESS;
        }
        if (revents & (POLLHUP | POLLERR)) {
            // Hung up: fail, so the caller pauses instead of spinning on the dead line.
            return ERROR_GEN_FAILURE;
        }
        if (waited == WaitResult::TimedOut && leftMs == 0) {
            return ERROR_IO_PENDING;
        }
    }
}

// Ends a pending event wait taken off the port: the mask first, then the record.
void FinishEventWait(PortObject& port, const PortObject::PendingEventWait& wait, DWORD error,
                     DWORD happened) {
    *wait.mask = happened;
    Complete(port, wait.overlapped, error, 0);
}

}  // namespace

namespace linux_detail {

bool RunPendingEventWait(const std::shared_ptr<PortObject>& port, const OVERLAPPED* overlapped,
                         HANDLE event, int timeoutMs) {
    PortObject::PendingEventWait wait;
    {
        std::lock_guard lock(port->mutex);
        const PortObject::PendingEventWait& pending = port->eventWait;
        if (pending.overlapped == nullptr || pending.running ||
            (overlapped != nullptr && pending.overlapped != overlapped) ||
            (overlapped == nullptr && pending.overlapped->hEvent != event)) {
            return false;
        }
        port->eventWait.running = true;
        wait = port->eventWait;
    }
    DWORD happened = 0;
    DWORD error = WaitForCommEvent(*port, wait.watched, wait.generation, happened, timeoutMs);
    {
        std::unique_lock lock(port->mutex);
        if (error == ERROR_IO_PENDING) {
            // Out of time; a mask change or close that came meanwhile found it running and
            // left it to this thread, so it ends here after all.
            if (!port->closing.load() && port->maskGeneration.load() == wait.generation) {
                // Read while the record is still pending: once handed on it may end at once.
                const HANDLE event = wait.overlapped->hEvent;
                port->eventWait.running = false;
                lock.unlock();
                OfferEventWait(*port, event);
                return false;
            }
            error = port->closing.load() ? ERROR_OPERATION_ABORTED : ERROR_SUCCESS;
            happened = 0;
        }
        // Taken off before completion: the caller may start the next wait at once.
        port->eventWait = {};
    }
    FinishEventWait(*port, wait, error, happened);
    return true;
}

void EndIdleEventWait(PortObject& port, DWORD error) {
    PortObject::PendingEventWait wait;
    {
        std::lock_guard lock(port.mutex);
        if (port.eventWait.overlapped == nullptr || port.eventWait.running) {
            return;
        }
        wait = port.eventWait;
        port.eventWait = {};
    }
    FinishEventWait(port, wait, error, 0);
}

}  // namespace linux_detail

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
    EndIdleEventWait(*port, ERROR_SUCCESS);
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
    if (!overlapped || !port->overlapped || watched == 0) {
        DWORD happened = 0;
        const DWORD error = WaitForCommEvent(*port, watched, generation, happened);
        *mask = happened;
        if (overlapped) {
            MarkPending(overlapped);
            Complete(*port, overlapped, error, 0);
        }
        return error == ERROR_SUCCESS ? TRUE : Fail(error);
    }
    // Pending even when bytes are there already: the thread that waits for the result runs
    // the wait, and its poll returns at once then, so a look here would only be paid twice.
    MarkPending(overlapped);
    // The event learns its port first, so a wait on the event can find the record.
    const HANDLE event = overlapped->hEvent;
    if (std::shared_ptr<EventObject> found = FindEvent(event)) {
        std::lock_guard lock(found->mutex);
        found->eventWaitPort = port;
    }
    bool pending = false;
    bool maskChanged = false;
    {
        std::lock_guard lock(port->mutex);
        if (port->eventWait.overlapped == nullptr && !port->closing.load()) {
            // A mask change since the look above missed this record, so it ends it here.
            maskChanged = port->maskGeneration.load() != generation;
            if (!maskChanged) {
                port->eventWait = {overlapped, mask, watched, generation, false};
                pending = true;
            }
        }
    }
    if (maskChanged) {
        Complete(*port, overlapped, ERROR_SUCCESS, 0);
        return TRUE;
    }
    if (pending) {
        // A thread may already wait on the event or for the result: one of them runs it.
        OfferEventWait(*port, event);
        return Fail(ERROR_IO_PENDING);
    }
    // Another event wait is pending already, or the port is closing: a worker takes this one.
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
