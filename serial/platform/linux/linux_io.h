#pragma once
// Transfers under COMMTIMEOUTS, shared by the plain and the overlapped calls.

#include <chrono>
#include <functional>

#include "platform/linux/linux_handles.h"

namespace commapi::linux_detail {

using Clock = std::chrono::steady_clock;

// What a transfer needs to know when it began, so a background continuation keeps its timing.
struct TransferStart {
    Clock::time_point when;
    unsigned abortGeneration;
    COMMTIMEOUTS timeouts;
};

TransferStart BeginTransfer(PortObject& port, Lane lane);

// Both return ERROR_SUCCESS (also when time-outs cut the transfer short) or the error; `done`
// counts the bytes moved and may start above 0. A write ends only once the driver has sent
// what it queued (or its time-out ran out). With canWait false they return ERROR_IO_PENDING
// instead of waiting for bytes, for room or for the queue to drain.
DWORD ReadTransfer(PortObject& port, unsigned char* buffer, DWORD count, const TransferStart& start,
                   DWORD& done, bool canWait);
DWORD WriteTransfer(PortObject& port, const unsigned char* data, DWORD count,
                    const TransferStart& start, DWORD& done, bool canWait);

enum class WaitResult { Ready, TimedOut, Woken };
// Polls the port for events until the timeout (-1: none) or a wake-up on the lane. stop says
// whether the waiter should give up; it is checked once the wait can no longer miss a wake-up.
WaitResult WaitForPort(PortObject& port, Lane lane, short events, int timeoutMs, short& revents,
                       const std::function<bool()>& stop);

// Overlapped bookkeeping: mark pending, complete (status, count, event), run in the background.
void MarkPending(OVERLAPPED* overlapped);
void Complete(PortObject& port, OVERLAPPED* overlapped, DWORD error, DWORD count);
// Runs job on a worker thread of the port; false when the port is closing or no thread could
// be started (nothing was started).
bool RunInBackground(const std::shared_ptr<PortObject>& port, std::function<void()> job);

// Runs the port's pending event wait on the calling thread when no thread does yet and it is
// the one asked about (by its OVERLAPPED, or by its event when overlapped is null). timeoutMs
// -1 waits for good. True when this call completed it.
bool RunPendingEventWait(const std::shared_ptr<PortObject>& port, const OVERLAPPED* overlapped,
                         HANDLE event, int timeoutMs);
// Completes a pending event wait that no thread runs, for a new mask (ERROR_SUCCESS, empty
// mask) or a close (ERROR_OPERATION_ABORTED).
void EndIdleEventWait(PortObject& port, DWORD error);

}  // namespace commapi::linux_detail
