#pragma once
// The floor of a reader-thread design: a thread doing blocking read()s of up to 4096 bytes into
// a mutex-guarded ring, and the caller sleeping on a futex until bytes come (one wait and one
// wake per hand-off, no wake while the caller is not waiting). Without back-pressure a chunk
// that does not fit throws the unread bytes away, as the library's ring does; with it the
// reader reads no more than fits and waits for room, so the pty holds the rest.
//
// The reader blocks in read() and a close interrupts it with a signal, which a library cannot
// install for its callers. With pollFirst it waits in poll() on the port and an eventfd that
// the close writes instead: the cheapest wait a library can end on its own, one more system
// call per hand-off.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial_peer.h"

class TwoThreadFloorStack final : public SerialStack {
public:
    TwoThreadFloorStack(std::size_t ringSize, bool backPressure, bool pollFirst = false);
    ~TwoThreadFloorStack() override;

    bool Open(const std::string& path) override;
    void Close() override;
    long ReadSome(unsigned char* buffer, std::size_t max) override;
    long WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) override;
    bool WriteAll(const unsigned char* data, std::size_t count) override;

private:
    void ReaderLoop();
    // Under m_mutex.
    void Store(const unsigned char* data, std::size_t count);
    std::size_t Take(unsigned char* buffer, std::size_t max);
    std::size_t Free() const { return m_ring.size() - m_unread; }

    const bool m_backPressure;
    const bool m_pollFirst;
    int m_fd = -1;
    int m_stopFd = -1;
    std::thread m_reader;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_readerDone{false};

    std::mutex m_mutex;
    std::vector<unsigned char> m_ring;
    std::size_t m_head = 0;
    std::size_t m_unread = 0;
    bool m_failed = false;
    bool m_callerWaiting = false;
    bool m_readerWaiting = false;
    // Futex words: bumped (under m_mutex) by the side that wakes the other.
    std::atomic<std::uint32_t> m_dataSeq{0};
    std::atomic<std::uint32_t> m_roomSeq{0};

    static constexpr std::size_t kReadMax = 4096;
    unsigned char m_scratch[kReadMax];
};
