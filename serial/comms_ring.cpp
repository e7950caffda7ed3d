// The receive ring: bytes the reader thread drained from the port, waiting for the callers.

#include <cstddef>
#include <cstdint>
#include <new>

#include "comms.h"

using namespace commapi;

namespace {

// Holds the ring's lock for one scope.
class RingLock {
public:
    explicit RingLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~RingLock() { LeaveCriticalSection(m_cs); }
    RingLock(const RingLock&) = delete;
    RingLock& operator=(const RingLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

// Storage larger than this cannot be addressed as one block, so it is never requested.
constexpr unsigned long kMaxRingStorage = static_cast<unsigned long>(PTRDIFF_MAX);

// The ring works only in asynchronous mode, once its lock exists.
bool RingActive(std::int32_t asyncMode, std::int32_t csReady) {
    return asyncMode != 0 && csReady == 1;
}

}  // namespace

void CComms::Enqueue(const unsigned char* data, unsigned long count) {
    // Enqueue is public: bytes promised without a source are refused rather than read from null.
    if (!RingActive(m_asyncMode, m_csReady) || (data == nullptr && count > 0)) {
        return;
    }
    {
        RingLock lock(&m_cs);
        if (m_rxBuffer != nullptr) {
            unsigned char* const end = m_rxBuffer + (m_rxSize - 1);
            for (unsigned long i = 0; i < count; ++i) {
                if (m_rxHasData && m_rxTail == m_rxHead) {
                    // Overrun: the unread bytes are lost, and so is anything peeked among them.
                    m_rxPeek = m_rxHead;
                    m_ringBytesLost.fetch_add(m_rxSize - 1, std::memory_order_relaxed);
                }
                m_rxHasData = 1;
                *m_rxTail = data[i];
                if (++m_rxTail == end) {
                    m_rxTail = m_rxBuffer;
                }
                if (m_rxTail == m_rxHead) {
                    if (const HWND window = m_hwnd.load()) {
                        PostMessageA(window, m_wmBufferOverload.load(), 0, 0);
                    }
                }
            }
        }
    }
    if (const HWND window = m_hwnd.load()) {
        PostMessageA(window, m_wmRxChar.load(), static_cast<WPARAM>(count), 0);
    }
}

void CComms::ReadQueue(unsigned char* buffer, unsigned long max, unsigned long& count) {
    count = 0;
    if (!RingActive(m_asyncMode, m_csReady)) {
        return;
    }
    for (unsigned long wait = m_asyncTimeOut;; --wait) {
        {
            RingLock lock(&m_cs);
            while (count < max && m_rxHasData) {
                buffer[count++] = *m_rxHead;
                if (++m_rxHead == m_rxBuffer + (m_rxSize - 1)) {
                    m_rxHead = m_rxBuffer;
                }
                m_rxPeek = m_rxHead;
                if (m_rxHead == m_rxTail) {
                    m_rxHasData = 0;
                }
            }
        }
        if (count > 0 || wait == 0) {
            return;
        }
        Sleep(1);
    }
}

int CComms::PeekChar(unsigned char* out) {
    if (out == nullptr) {
        return CERR_NO_BUFFER;  // the peek position stays where it is
    }
    if (!RingActive(m_asyncMode, m_csReady)) {
        return CERR_NO_DATA;
    }
    RingLock lock(&m_cs);
    if (!m_rxHasData) {
        return CERR_NO_DATA;
    }
    // The spare byte behind the last slot marks a full ring whose every byte has been peeked;
    // otherwise that state would look just like a full ring that nobody has peeked into.
    unsigned char* const end = m_rxBuffer + (m_rxSize - 1);
    const bool full = m_rxHead == m_rxTail;
    if (m_rxPeek == end || (m_rxPeek == m_rxTail && !full)) {
        return CERR_NO_DATA;
    }
    *out = *m_rxPeek;
    if (++m_rxPeek == end) {
        m_rxPeek = m_rxBuffer;
    }
    if (full && m_rxPeek == m_rxTail) {
        m_rxPeek = end;
    }
    return CERR_NONE;
}

unsigned long CComms::BytesInReceiveBuffer() {
    if (!RingActive(m_asyncMode, m_csReady)) {
        return 0;
    }
    RingLock lock(&m_cs);
    if (!m_rxHasData) {
        return 0;
    }
    if (m_rxTail > m_rxHead) {
        return static_cast<unsigned long>(m_rxTail - m_rxHead);
    }
    return (m_rxSize - 1) - static_cast<unsigned long>(m_rxHead - m_rxTail);
}

int CComms::IsReceiveBufferEmpty() {
    if (!RingActive(m_asyncMode, m_csReady)) {
        return 1;
    }
    RingLock lock(&m_cs);
    return m_rxHasData ? 0 : 1;
}

void CComms::FlushReceiveBuffer() {
    if (!RingActive(m_asyncMode, m_csReady)) {
        return;
    }
    RingLock lock(&m_cs);
    m_rxHead = m_rxTail = m_rxPeek = m_rxBuffer;
    m_rxHasData = 0;
}

int CComms::SetBufferSize(unsigned long size) {
    if (size == 0) {
        return CERR_BUFFER_SIZE;
    }
    // Allocate before taking the lock, so the reader thread never waits on the allocator.
    unsigned char* storage = nullptr;
    if (size < kMaxRingStorage) {
        storage = new (std::nothrow) unsigned char[size + 1];
    }
    const bool active = RingActive(m_asyncMode, m_csReady);
    if (active) {
        EnterCriticalSection(&m_cs);
    }
    unsigned char* const old = m_rxBuffer;
    m_rxBuffer = storage;
    m_rxSize = size + 1;
    m_rxHead = m_rxTail = m_rxPeek = m_rxBuffer;
    m_rxHasData = 0;
    if (active) {
        LeaveCriticalSection(&m_cs);
    }
    delete[] old;
    return storage != nullptr ? CERR_NONE : CERR_NO_BUFFER;
}

void CComms::SetHWND(HWND window) {
    m_hwnd = window;
}

void CComms::Set_WM_COMM_RXCHAR(unsigned int id) {
    m_wmRxChar = id;
}

void CComms::Set_WM_COMM_BUFFER_OVERLOAD(unsigned int id) {
    m_wmBufferOverload = id;
}

void CComms::SetAsyncTimeOut(unsigned long milliseconds) {
    m_asyncTimeOut = milliseconds;
}

unsigned long CComms::GetRingBytesLost() {
    return m_ringBytesLost.load(std::memory_order_relaxed);
}

void CComms::ResetRingBytesLost() {
    m_ringBytesLost.store(0, std::memory_order_relaxed);
}
