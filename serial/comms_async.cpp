// Asynchronous mode: the overlapped open, the reader thread that fills the receive ring, and
// overlapped writes.

#include <algorithm>

#include "comms.h"
#include "line_config.h"

using namespace commapi;

namespace {

constexpr DWORD kQueueSize = 4096;
constexpr unsigned kReaderStack = 4096;
constexpr DWORD kStartDelayMs = 1000;
constexpr DWORD kFailedWaitPauseMs = 50;
constexpr unsigned long kMaxTransfer = ~DWORD{0};
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// Stands in m_thread between the thread's start and the moment its handle is known, so that a
// thread ending early can never be overwritten by its own handle and look alive for ever.
constexpr std::uintptr_t kThreadStarting = ~std::uintptr_t{0};

HANDLE NewEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

// Waits for a pending overlapped transfer; the counts of every call add up to the result.
BOOL FinishOverlapped(HANDLE port, OVERLAPPED* overlapped, unsigned long& total) {
    for (;;) {
        DWORD done = 0;
        const BOOL ok = GetOverlappedResult(port, overlapped, &done, TRUE);
        total += done;
        if (ok || GetLastError() != ERROR_IO_INCOMPLETE) {
            return ok;
        }
    }
}

// The handle is overlapped, so the event wait is too; a mask change completes it with *mask 0.
BOOL WaitForPortEvent(HANDLE port, OVERLAPPED* overlapped, DWORD* mask) {
    if (WaitCommEvent(port, mask, overlapped)) {
        return TRUE;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        return FALSE;
    }
    unsigned long unused = 0;
    return FinishOverlapped(port, overlapped, unused);
}

// Reads up to max of the bytes the driver holds (held, when the caller has just counted them;
// kAskDriver otherwise). A read that has to wait (bytes counted and then purged) first delivers
// a wake owed to a waiting ring read (wake, when wakeOwed): a stored chunk must not wait behind
// bytes that may never come.
constexpr unsigned long kAskDriver = ~0UL;

void ReadDriverBytes(HANDLE port, OVERLAPPED* overlapped, unsigned char* buffer, unsigned long max,
                     unsigned long held, unsigned long* count, HANDLE wake, bool& wakeOwed) {
    DWORD errors = 0;
    if (held == kAskDriver) {
        COMSTAT status{};
        ClearCommError(port, &errors, &status);
        held = status.cbInQue;
    }
    const unsigned long n = max < held ? max : held;
    if (n == 0) {
        *count = 0;
        return;
    }
    DWORD done = 0;
    BOOL ok = ReadFile(port, buffer, static_cast<DWORD>(n), &done, overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
        if (wakeOwed) {
            SetEvent(wake);
            wakeOwed = false;
        }
        do {
            ok = GetOverlappedResult(port, overlapped, &done, TRUE);
        } while (!ok && GetLastError() == ERROR_IO_INCOMPLETE);
    }
    if (!ok) {
        ClearCommError(port, &errors, nullptr);
        done = 0;
    }
    *count = done;
}

}  // namespace

int CComms::AsyncInit() {
    SetBufferSize(4096);
    if (!m_csReady) {
        InitializeCriticalSection(&m_cs);
        m_csReady = 1;
    }

    m_ovRead = OVERLAPPED{};
    m_ovWrite = OVERLAPPED{};
    m_ovWrite.hEvent = NewEvent();
    if (m_ovWrite.hEvent == nullptr) {
        return CERR_WRITE_EVENT;
    }
    m_ovRead.hEvent = NewEvent();
    if (m_ovRead.hEvent == nullptr) {
        return CERR_READ_EVENT;
    }

    char name[32];
    CurrPortName(name, static_cast<int>(sizeof name));
    m_hComm = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hComm == INVALID_HANDLE_VALUE) {
        return CERR_OPEN;
    }
    m_portOpen = 1;

    if (!SetupComm(m_hComm, kQueueSize, kQueueSize)) {
        return CERR_SET_STATE;
    }
    if (!PurgeComm(m_hComm, kPurgeAll)) {
        return CERR_OPEN_PURGE;
    }
    DCB dcb{};
    if (!GetCommState(m_hComm, &dcb)) {
        return CERR_GET_STATE;
    }
    ApplyLineSettings(dcb, LineSettings{m_nBaud, m_nDataBits, m_nParity, m_nStopBits, m_rtsControl,
                                        m_dtrControl, m_flowControl});
    dcb.fParity = 1;
    dcb.DCBlength = sizeof(DCB);
    if (!SetCommState(m_hComm, &dcb)) {
        return CERR_SET_STATE;
    }
    COMMTIMEOUTS timeouts = m_timeouts;
    if (!SetCommTimeouts(m_hComm, &timeouts)) {
        return CERR_TIMEOUTS;
    }

    // The run flag is set before the thread exists, so the thread never depends on its start
    // delay to find it set.
    m_threadRun = 1;
    m_thread = kThreadStarting;
    const std::uintptr_t thread = BeginThread(&CComms::CommThread, kReaderStack, this);
    if (thread == 0) {
        m_thread = 0;
        m_threadRun = 0;
        return CERR_THREAD;
    }
    std::uintptr_t starting = kThreadStarting;
    m_thread.compare_exchange_strong(starting, thread);
    return CERR_NONE;
}

void CComms::CommThread(void* object) {
    CComms* const self = static_cast<CComms*>(object);
    const HANDLE port = self->m_hComm;
    DWORD errors = 0;

    Sleep(kStartDelayMs);
    ClearCommError(port, &errors, nullptr);
    if (self->IsInitialized()) {
        // Whatever came in during the start delay is stale.
        PurgeComm(port, kPurgeAll);
        if (SetCommMask(port, EV_RXCHAR)) {
            while (self->m_threadRun) {
                DWORD mask = 0;
                // The count taken after the wait serves the first read too: on Linux only the
                // first count after a drained device is answered without asking it.
                unsigned long held = 0;
                if (WaitForPortEvent(port, &self->m_ovRead, &mask)) {
                    COMSTAT status{};
                    ClearCommError(port, &errors, &status);
                    if (status.cbInQue == 0) {
                        continue;
                    }
                    held = status.cbInQue;
                } else {
                    // A failed wait (a hung-up line, a mask change) must not become a busy loop.
                    Sleep(kFailedWaitPauseMs);
                }
                if ((mask & EV_RXCHAR) == 0) {
                    continue;
                }
                // Stop draining once asked to, or a sender that never pauses would keep
                // Deinstall waiting for ever. A waiting ring read is woken once the driver is
                // drained, not for every chunk, unless the ring is filling up: each wake-up
                // costs a thread switch. Only the first n bytes of the scratch buffer are
                // used, so it is not cleared between chunks.
                // Under back-pressure only what the ring has room for is read, so the rest
                // waits in the driver.
                unsigned long n = 0;
                bool wakeOwed = false;
                do {
                    n = 0;
                    const bool holdBack = self->m_backPressure.load() != 0;
                    const unsigned long max =
                        holdBack ? self->WaitForRoom(sizeof self->m_readScratch, wakeOwed)
                                 : sizeof self->m_readScratch;
                    if (max == 0) {
                        break;  // asked to stop while waiting for room
                    }
                    ReadDriverBytes(port, &self->m_ovRead, self->m_readScratch, max,
                                    held > 0 ? held : kAskDriver, &n,
                                    wakeOwed ? self->m_rxArrived : nullptr, wakeOwed);
                    held = 0;
                    // A chunk the ring cannot take whole (another thread stored or the ring
                    // shrank meanwhile) is stored in pieces as room comes.
                    for (unsigned long at = 0; at < n;) {
                        unsigned long stored = n - at;
                        const RingWake wake =
                            self->StoreChunk(self->m_readScratch + at, n - at,
                                             self->m_backPressure.load() != 0, &stored);
                        wakeOwed = wakeOwed || wake == RingWake::Later;
                        if (wake == RingWake::Now) {
                            SetEvent(self->m_rxArrived);
                            wakeOwed = false;
                        }
                        at += stored;
                        if (at < n && self->WaitForRoom(n - at, wakeOwed) == 0) {
                            break;
                        }
                    }
                } while (n > 0 && self->m_threadRun);
                if (wakeOwed) {
                    SetEvent(self->m_rxArrived);
                }
            }
        }
    }
    // The last access to the object: Deinstall may release it as soon as it sees this.
    self->m_thread = 0;
    EndThread();
}

unsigned long CComms::WaitForRoom(unsigned long max, bool& wakeOwed) {
    bool counted = false;  // in m_roomWaiters
    for (;;) {
        HANDLE room = nullptr;
        EnterCriticalSection(&m_cs);
        if (counted) {
            --m_roomWaiters;
            counted = false;
        }
        const unsigned long free = FreeSlots(max);
        if (free > 0 || m_backPressure.load() == 0 || !m_threadRun) {
            LeaveCriticalSection(&m_cs);
            if (!m_threadRun) {
                return 0;
            }
            return m_backPressure.load() == 0 || free > max ? max : free;
        }
        if (m_rxRoom.load() == nullptr) {
            m_rxRoom = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        }
        room = m_rxRoom.load();
        // Reset under the lock: room made after this look always wakes the wait.
        if (room != nullptr && ResetEvent(room)) {
            ++m_roomWaiters;
            counted = true;
        }
        LeaveCriticalSection(&m_cs);
        // A ring read may be asleep until the drain ends: it must not wait behind bytes that
        // stay in the driver until it has read.
        if (wakeOwed) {
            SetEvent(m_rxArrived);
            wakeOwed = false;
        }
        // Deinstall clears the run flag before it sets the event, so a stop is never missed.
        if (!counted || WaitForSingleObject(room, INFINITE) == WAIT_FAILED) {
            Sleep(kFailedWaitPauseMs);  // no event to wait on: look again later
        }
    }
}

int CComms::ReadFromSys(unsigned char* buffer, unsigned long max, unsigned long* count) {
    bool noWake = false;
    ReadDriverBytes(m_hComm, &m_ovRead, buffer, max, kAskDriver, count, nullptr, noWake);
    return CERR_NONE;
}

int CComms::IsSecondThreadAlive() {
    return m_thread != 0 ? 1 : 0;
}

int CComms::WriteAsync(const unsigned char* data, unsigned long count) {
    m_ovWrite.Offset = 0;
    m_ovWrite.OffsetHigh = 0;
    // One call moves at most what a DWORD counts; a larger request reports the smaller count
    // instead of wrapping round to a tiny one.
    const auto request = static_cast<DWORD>(std::min(count, kMaxTransfer));
    DWORD written = 0;
    if (WriteFile(m_hComm, data, request, &written, &m_ovWrite)) {
        m_numWritten = written;
        return CERR_NONE;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (GetLastError() != ERROR_IO_PENDING) {
        ClearCommError(m_hComm, &errors, &status);
        m_numWritten = 0;
        return CERR_WRITE;
    }
    unsigned long total = 0;
    const BOOL ok = FinishOverlapped(m_hComm, &m_ovWrite, total);
    m_numWritten = total;
    if (!ok) {
        ClearCommError(m_hComm, &errors, &status);
        return CERR_WRITE;
    }
    return CERR_NONE;
}
