// The receive ring: bytes the reader thread drained from the port, waiting for the callers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kForeverMs = std::uint64_t{1} << 40;

// The ring works only in asynchronous mode, once its lock exists.
bool RingActive(std::int32_t asyncMode, std::int32_t csReady) {
    return asyncMode != 0 && csReady == 1;
}

// Unread bytes between the read position head and the write position tail.
unsigned long UnreadBytes(std::int32_t hasData, const unsigned char* head,
                          const unsigned char* tail, unsigned long slots) {
    if (!hasData) {
        return 0;
    }
    return tail > head ? static_cast<unsigned long>(tail - head)
                       : slots - static_cast<unsigned long>(head - tail);
}

// Copies count bytes (at most slots) into the ring's slots from slot at, wrapping once.
void CopyIn(unsigned char* slotsStart, unsigned long slots, unsigned long at,
            const unsigned char* data, unsigned long count) {
    const unsigned long first = count < slots - at ? count : slots - at;
    std::memcpy(slotsStart + at, data, first);
    std::memcpy(slotsStart, data + first, count - first);
}

// Whole milliseconds until deadline, rounded up so a wait never ends early; 0 once past.
DWORD MsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

void CComms::Enqueue(const unsigned char* data, unsigned long count) {
    if (StoreChunk(data, count) != RingWake::None) {
        SetEvent(m_rxArrived);
    }
}

CComms::RingWake CComms::StoreChunk(const unsigned char* data, unsigned long count, bool fitOnly,
                                    unsigned long* stored) {
    if (stored != nullptr) {
        *stored = 0;
    }
    // Enqueue is public: bytes promised without a source are refused rather than read from null.
    if (!RingActive(m_asyncMode, m_csReady) || (data == nullptr && count > 0)) {
        return RingWake::None;
    }
    RingWake wake = RingWake::None;
    {
        RingLock lock(&m_cs);
        if (fitOnly) {
            // Held back rather than overrun: the caller keeps the rest until there is room.
            const unsigned long free = FreeSlots(count);
            count = count < free ? count : free;
        }
        if (stored != nullptr) {
            *stored = count;
        }
        if (fitOnly && count == 0) {
            return RingWake::None;
        }
        if (m_rxBuffer != nullptr && count > 0) {
            const unsigned long slots = m_rxSize - 1;
            const auto tail = static_cast<unsigned long>(m_rxTail - m_rxBuffer);
            const unsigned long unread = UnreadBytes(m_rxHasData, m_rxHead, m_rxTail, slots);
            // The byte that makes the ring full comes after the free slots, or after a whole
            // lap when it is full already; every further lap fills it again.
            const unsigned long firstFull = unread == slots ? slots : slots - unread;
            const unsigned long free = slots - unread;
            if (count > free) {
                // Overrun: the unread bytes are lost, and so is anything peeked among them. A
                // full ring loses its slots' worth each time another byte comes in: first after
                // the free slots, then once a lap.
                m_rxPeek = m_rxHead;
                const unsigned long overruns = 1 + (count - 1 - free) / slots;
                m_ringBytesLost.fetch_add(overruns * slots, std::memory_order_relaxed);
            }
            // Of a chunk longer than the ring only the last lap survives.
            const unsigned long kept = count < slots ? count : slots;
            CopyIn(m_rxBuffer, slots, (tail + (count - kept)) % slots, data + (count - kept), kept);
            m_rxTail = m_rxBuffer + (tail + count % slots) % slots;
            m_rxHasData = 1;
            if (m_rxReady != nullptr && unread == 0) {
                SetEvent(m_rxReady);  // the event loop's handle follows the ring's state
            }
            // A ring filled without overrunning it is no overload: the writer waits instead.
            if (count >= firstFull && !fitOnly) {
                if (const HWND window = m_hwnd.load()) {
                    const UINT overload = m_wmBufferOverload.load();
                    for (unsigned long n = 1 + (count - firstFull) / slots; n > 0; --n) {
                        PostMessageA(window, overload, 0, 0);
                    }
                }
            }
        }
        if (m_rxWaiters > 0 && m_rxArrived != nullptr) {
            const unsigned long slots = m_rxSize - 1;
            const bool halfFull =
                m_rxBuffer == nullptr ||
                UnreadBytes(m_rxHasData, m_rxHead, m_rxTail, slots) >= (slots + 1) / 2;
            wake = halfFull ? RingWake::Now : RingWake::Later;
        }
    }
    if (const HWND window = m_hwnd.load()) {
        PostMessageA(window, m_wmRxChar.load(), static_cast<WPARAM>(count), 0);
    }
    // The caller wakes a waiting ring read after the notification, so the read finds the chunk
    // already announced.
    return wake;
}

unsigned long CComms::TakeFromRing(unsigned char* buffer, unsigned long max) {
    if (m_rxBuffer == nullptr) {
        return 0;
    }
    const unsigned long slots = m_rxSize - 1;
    const unsigned long unread = UnreadBytes(m_rxHasData, m_rxHead, m_rxTail, slots);
    const unsigned long taken = max < unread ? max : unread;
    if (taken == 0) {
        return 0;
    }
    const auto head = static_cast<unsigned long>(m_rxHead - m_rxBuffer);
    const unsigned long first = taken < slots - head ? taken : slots - head;
    std::memcpy(buffer, m_rxBuffer + head, first);
    std::memcpy(buffer + first, m_rxBuffer, taken - first);
    m_rxHead = m_rxBuffer + (head + taken) % slots;
    m_rxPeek = m_rxHead;
    if (m_rxHead == m_rxTail) {
        m_rxHasData = 0;
        if (m_rxReady != nullptr) {
            ResetEvent(m_rxReady);
        }
    }
    return taken;
}

void CComms::ReadQueue(unsigned char* buffer, unsigned long max, unsigned long& count) {
    count = 0;
    if (!RingActive(m_asyncMode, m_csReady)) {
        return;
    }
    const unsigned long wait = m_asyncTimeOut;
    // A wait this long never ends in practice; it also keeps the clock arithmetic in range.
    const bool forever = std::uint64_t{wait} >= kForeverMs;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : wait);
    bool waiting = false;  // counted in m_rxWaiters
    for (;;) {
        HANDLE arrived = nullptr;
        DWORD leftMs = 0;
        bool roomWake = false;
        bool done = false;
        {
            RingLock lock(&m_cs);
            if (waiting) {
                --m_rxWaiters;
                waiting = false;
            }
            count = TakeFromRing(buffer, max);
            roomWake = count > 0 && RoomWakeDue();
            leftMs = count > 0 || wait == 0 ? 0 : forever ? INFINITE : MsUntil(deadline);
            done = leftMs == 0;
            // Sleeps until a store or the time-out instead of looking every millisecond. The
            // event is reset under the lock, so a store after this look always wakes the wait.
            if (!done && m_rxArrived == nullptr) {
                m_rxArrived = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            }
            if (!done && m_rxArrived != nullptr && ResetEvent(m_rxArrived)) {
                arrived = m_rxArrived;
                ++m_rxWaiters;
                waiting = true;
            }
        }
        if (roomWake) {
            SetEvent(m_rxRoom.load());
        }
        if (done) {
            return;
        }
        if (arrived == nullptr || WaitForSingleObject(arrived, leftMs) == WAIT_FAILED) {
            Sleep(1);  // no event to wait on: look again shortly
        }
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
    return UnreadBytes(m_rxHasData, m_rxHead, m_rxTail, m_rxSize - 1);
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
    bool roomWake = false;
    {
        RingLock lock(&m_cs);
        m_rxHead = m_rxTail = m_rxPeek = m_rxBuffer;
        m_rxHasData = 0;
        if (m_rxReady != nullptr) {
            ResetEvent(m_rxReady);
        }
        roomWake = RoomWakeDue();
    }
    if (roomWake) {
        SetEvent(m_rxRoom.load());
    }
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
    if (m_rxReady != nullptr) {
        ResetEvent(m_rxReady);
    }
    bool roomWake = false;
    if (active) {
        roomWake = RoomWakeDue();
        LeaveCriticalSection(&m_cs);
    }
    if (roomWake) {
        SetEvent(m_rxRoom.load());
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

int CComms::SetReceiveBackPressure(int enable) {
    m_backPressure = enable != 0 ? 1 : 0;
    if (!enable && RingActive(m_asyncMode, m_csReady)) {
        // A reader waiting for room goes back to storing at once, by the overrun rules.
        bool roomWake = false;
        {
            RingLock lock(&m_cs);
            roomWake = m_roomWaiters > 0;
        }
        if (roomWake) {
            SetEvent(m_rxRoom.load());
        }
    }
    return CERR_NONE;
}

int CComms::GetReceiveBackPressure() const {
    return m_backPressure.load() != 0 ? 1 : 0;
}

unsigned long CComms::FreeSlots(unsigned long max) const {
    if (m_rxBuffer == nullptr) {
        return max;
    }
    const unsigned long slots = m_rxSize - 1;
    return slots - UnreadBytes(m_rxHasData, m_rxHead, m_rxTail, slots);
}

bool CComms::RoomWakeDue() const {
    return m_roomWaiters > 0 && FreeSlots(1) > 0;
}
