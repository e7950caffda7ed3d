// ReadFile, WriteFile and PurgeComm on serial port handles.

#include <termios.h>

#include <cerrno>

#include "platform/linux/linux_io.h"

namespace commapi {

using namespace linux_detail;

namespace {

BOOL Finish(DWORD error, DWORD count, DWORD* counted) {
    if (counted) {
        *counted = count;
    }
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

// A plain handle given an OVERLAPPED still transfers in place, then reports through it.
BOOL FinishInPlace(PortObject& port, OVERLAPPED* overlapped, DWORD error, DWORD count,
                   DWORD* counted) {
    if (overlapped) {
        MarkPending(overlapped);
        Complete(port, overlapped, error, count);
    }
    return Finish(error, count, counted);
}

}  // namespace

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (read) {
        *read = 0;
    }
    if (!buffer && count > 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    const TransferStart start = BeginTransfer(*port, kReadLane);
    // What is there already is read in place; only a read that has to wait for more goes to
    // a worker, so a read of bytes known to be waiting costs no look at the queue first.
    const bool background = overlapped && port->overlapped;
    DWORD done = 0;
    const DWORD error = ReadTransfer(*port, bytes, count, start, done, !background);
    if (error != ERROR_IO_PENDING) {
        return FinishInPlace(*port, overlapped, error, done, read);
    }
    MarkPending(overlapped);
    PortObject* raw = port.get();
    const bool started =
        RunInBackground(port, [raw, bytes, count, start, done, overlapped]() mutable {
            const DWORD result = ReadTransfer(*raw, bytes, count, start, done, true);
            Complete(*raw, overlapped, result, done);
        });
    if (!started) {
        Complete(*port, overlapped, ERROR_OPERATION_ABORTED, done);
        return Fail(ERROR_OPERATION_ABORTED);
    }
    return Fail(ERROR_IO_PENDING);
}

BOOL WriteFile(HANDLE handle, const void* data, DWORD count, DWORD* written,
               OVERLAPPED* overlapped) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (written) {
        *written = 0;
    }
    if (!data && count > 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const TransferStart start = BeginTransfer(*port, kWriteLane);
    DWORD done = 0;
    const bool background = overlapped && port->overlapped;
    const DWORD error = WriteTransfer(*port, bytes, count, start, done, !background);
    if (error != ERROR_IO_PENDING) {
        return FinishInPlace(*port, overlapped, error, done, written);
    }
    MarkPending(overlapped);
    PortObject* raw = port.get();
    const bool started =
        RunInBackground(port, [raw, bytes, count, start, done, overlapped]() mutable {
            const DWORD result = WriteTransfer(*raw, bytes, count, start, done, true);
            Complete(*raw, overlapped, result, done);
        });
    if (!started) {
        Complete(*port, overlapped, ERROR_OPERATION_ABORTED, done);
        return Fail(ERROR_OPERATION_ABORTED);
    }
    return Fail(ERROR_IO_PENDING);
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    constexpr DWORD kKnown = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    if (flags & ~kKnown) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (flags & PURGE_TXABORT) {
        port->abortGeneration[kWriteLane].fetch_add(1);
        port->Wake(kWriteLane);
    }
    if (flags & PURGE_RXABORT) {
        port->abortGeneration[kReadLane].fetch_add(1);
        port->Wake(kReadLane);
    }
    // A pty has no transmit queue of its own: what a write hands over goes straight to the
    // peer, and a TCOFLUSH there drops what the peer has not yet taken in, bytes a write has
    // already reported as sent. So the purge leaves a pty's output alone.
    if ((flags & PURGE_TXCLEAR) && !port->pseudoTerminal && tcflush(port->fd, TCOFLUSH) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    if ((flags & PURGE_RXCLEAR) && !PurgeInput(*port)) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

}  // namespace commapi
