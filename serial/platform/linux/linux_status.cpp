// Line errors and queue counts, modem lines and their status, break.

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/linux/linux_line.h"

namespace commapi {

using namespace linux_detail;

namespace {

// On false, counters is left untouched. Errors other than the three below do not set noCounters,
// so the next call asks again.
bool ReadCounters(PortObject& port, PortObject::Counters& counters) {
    // Relaxed order is enough: the flag guards no other data, and a thread that sees it late
    // merely makes one more failing ioctl.
    if (port.noCounters.load(std::memory_order_relaxed)) {
        return false;
    }
    serial_icounter_struct icount{};
    if (ioctl(port.fd, TIOCGICOUNT, &icount) != 0) {
        // A pseudo-terminal keeps no counters, and never will: not asked again.
        if (errno == ENOTTY || errno == EINVAL || errno == EOPNOTSUPP) {
            port.noCounters.store(true, std::memory_order_relaxed);
        }
        return false;
    }
    // Filled by position, so this order must match the members of Counters.
    counters = {icount.overrun, icount.buf_overrun, icount.parity, icount.frame, icount.brk};
    return true;
}

// A failed ioctl gives 0 as well, so callers cannot tell an empty queue from one the device does
// not report.
int QueueCount(int fd, unsigned long request) {
    int count = 0;
    return ioctl(fd, request, &count) == 0 && count > 0 ? count : 0;
}

}  // namespace

namespace linux_detail {

int QueuedOutputBytes(int fd) {
    return QueueCount(fd, TIOCOUTQ);
}

// The driver's counters are running totals that are not set back here; a snapshot becomes the new
// baseline instead. If they cannot be read, haveCounters turns false and the next successful read
// in ClearCommError only sets a baseline.
void ResetErrorCounters(PortObject& port) {
    PortObject::Counters now{};
    const bool have = ReadCounters(port, now);
    std::lock_guard lock(port.mutex);
    port.haveCounters = have;
    port.counters = now;
}

}  // namespace linux_detail

// Reports the kinds of error seen since the baseline, then moves it. With parity at 3 before and 5
// now, CE_RXPARITY is set once; the next call compares 5 with 5 and reports nothing. The baseline
// moves even when errors is null, so those errors are not reported later.
BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    DWORD flags = 0;
    PortObject::Counters now{};
    if (ReadCounters(*port, now)) {
        std::lock_guard lock(port->mutex);
        // A reference, not a copy: the comparisons must come before port->counters is overwritten
        // below.
        const PortObject::Counters& was = port->counters;
        if (port->haveCounters) {
            // Tested for difference, not growth, so a counter that wraps around still counts as
            // changed.
            flags |= now.bufOverrun != was.bufOverrun ? CE_RXOVER : 0;
            flags |= now.overrun != was.overrun ? CE_OVERRUN : 0;
            flags |= now.parity != was.parity ? CE_RXPARITY : 0;
            flags |= now.frame != was.frame ? CE_FRAME : 0;
            flags |= now.brk != was.brk ? CE_BREAK : 0;
        }
        port->counters = now;
        port->haveCounters = true;
    }
    if (errors) {
        *errors = flags;
    }
    if (status) {
        *status = COMSTAT{};
        status->cbInQue = InputQueueCount(*port);
        status->cbOutQue = static_cast<DWORD>(port->outputQueue(port->fd));
    }
    return TRUE;
}

// TIOCMBIS and TIOCMBIC set or clear just the lines in the mask, so changing RTS leaves DTR as it
// was. Break has its own requests, which take no mask, and returns early.
BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    int line = 0;
    unsigned long request = 0;
    switch (function) {
        case SETBREAK:
            return SetCommBreak(handle);
        case CLRBREAK:
            return ClearCommBreak(handle);
        case SETRTS:
        case CLRRTS:
            line = TIOCM_RTS;
            request = function == SETRTS ? TIOCMBIS : TIOCMBIC;
            break;
        case SETDTR:
        case CLRDTR:
            line = TIOCM_DTR;
            request = function == SETDTR ? TIOCMBIS : TIOCMBIC;
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
    if (ioctl(port->fd, request, &line) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

namespace {

// TIOCSBRK or TIOCCBRK on the port's device.
BOOL BreakRequest(HANDLE handle, unsigned long request) {
    // This shared_ptr keeps the port object alive through the ioctl, even if another thread closes
    // the handle meanwhile.
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (ioctl(port->fd, request) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

}  // namespace

BOOL SetCommBreak(HANDLE handle) {
    return BreakRequest(handle, TIOCSBRK);
}

BOOL ClearCommBreak(HANDLE handle) {
    return BreakRequest(handle, TIOCCBRK);
}

BOOL GetCommModemStatus(HANDLE handle, DWORD* status) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (!status) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // TIOCMGET also reports the output lines, such as DTR and RTS; only the four inputs are passed
    // on, with carrier detect as MS_RLSD_ON.
    int lines = 0;
    if (ioctl(port->fd, TIOCMGET, &lines) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    *status = ((lines & TIOCM_CTS) ? MS_CTS_ON : 0) | ((lines & TIOCM_DSR) ? MS_DSR_ON : 0) |
              ((lines & TIOCM_RI) ? MS_RING_ON : 0) | ((lines & TIOCM_CD) ? MS_RLSD_ON : 0);
    return TRUE;
}

}  // namespace commapi
