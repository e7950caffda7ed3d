/*
 * Moves bytes from a serial port to one caller through a helper thread: ReaderLoop reads into
 * m_scratch outside the lock, Store copies the chunk into the ring under m_mutex, and WaitRead
 * drains it with Take. A side that must sleep sets its waiting flag and notes the matching
 * sequence word under the mutex, then sleeps on that word; the other side bumps the word under the
 * mutex and wakes it after unlocking. Open starts the thread last, and Close joins it before
 * closing the descriptors.
 */
#include "two_thread_floor.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "fd_write.h"
#include "raw_tty.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadSomeMs = 500;
// Interrupts the reader's blocking read() when the port closes; the handler does nothing.
constexpr int kStopSignal = SIGUSR1;

// SIGUSR1's default action ends the process and an ignored signal would not interrupt read(), so a
// handler has to exist.
void NoOp(int) {}

void InstallStopHandler() {
    struct sigaction action {};
    action.sa_handler = NoOp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: read() must return EINTR
    sigaction(kStopSignal, &action, nullptr);
}

std::uint32_t* Word(std::atomic<std::uint32_t>& word) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return reinterpret_cast<std::uint32_t*>(&word);
}

// Sleeps while word still holds seen, at most timeout (none: no limit).
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, const timespec* timeout) {
    // The kernel compares the word with seen before sleeping, so a bump made after the mutex was
    // released makes this return at once instead of losing the wake. The timeout is relative.
    syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, seen, timeout, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

timespec ToTimespec(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

// ringSize must be at least 1, as ring positions are taken modulo it.
TwoThreadFloorStack::TwoThreadFloorStack(std::size_t ringSize, bool backPressure, bool pollFirst)
    : m_backPressure(backPressure), m_pollFirst(pollFirst), m_ring(ringSize) {}

TwoThreadFloorStack::~TwoThreadFloorStack() {
    Close();
}

// An open port has to be closed first: assigning to a std::thread that is still joinable
// terminates the program.
bool TwoThreadFloorStack::Open(const std::string& path) {
    termios tio{};
    m_fd = OpenRawTty(path, tio);
    if (m_fd < 0) {
        return false;
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        std::perror("tcsetattr");
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_head = m_unread = 0;
    m_failed = m_callerWaiting = m_readerWaiting = false;
    if (m_pollFirst) {
        m_stopFd = eventfd(0, EFD_CLOEXEC);
        if (m_stopFd < 0) {
            std::perror("eventfd");
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
    } else {
        InstallStopHandler();
    }
    // Set before the thread starts, or ReaderLoop could see false and leave at once.
    m_running = true;
    m_readerDone = false;
    m_reader = std::thread([this] { ReaderLoop(); });
    return true;
}

// May be called repeatedly: a joined thread and descriptors of -1 are skipped. The descriptors
// close only after the join, so the reader never uses a closed or reused number.
void TwoThreadFloorStack::Close() {
    if (m_reader.joinable()) {
        {
            // With both changes under the mutex, the reader either sees m_running false or holds
            // an outdated sequence value, so it cannot sleep through the stop.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = false;
            m_roomSeq.fetch_add(1);
        }
        FutexWake(m_roomSeq);
        if (m_stopFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(m_stopFd, &one, sizeof one);
        }
        // A signal that comes just before read() is entered is missed, so it is sent again.
        while (!m_pollFirst && !m_readerDone) {
            pthread_kill(m_reader.native_handle(), kStopSignal);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        m_reader.join();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
        m_stopFd = -1;
    }
}

void TwoThreadFloorStack::ReaderLoop() {
    for (;;) {
        std::size_t want = kReadMax;
        if (m_backPressure) {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (m_running && Free() == 0) {
                m_readerWaiting = true;
                const std::uint32_t seen = m_roomSeq.load();
                lock.unlock();
                FutexWait(m_roomSeq, seen, nullptr);
                lock.lock();
            }
            m_readerWaiting = false;
            // With 8000 of 8192 bytes unread, 192 are asked for. The caller can only add room
            // meanwhile, so the chunk still fits after the unlocked read.
            want = std::min(want, Free());
        }
        if (!m_running) {
            break;
        }
        if (m_pollFirst) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno == EINTR) {
                continue;
            }
            if (fds[1].revents != 0) {
                break;
            }
        }
        const ssize_t n = ::read(m_fd, m_scratch, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (n > 0) {
                Store(m_scratch, static_cast<std::size_t>(n));
            } else {
                // A read of 0 bytes counts as a failure too; WaitRead hands out what is still in
                // the ring before reporting it.
                m_failed = true;
            }
            if (m_callerWaiting) {
                m_callerWaiting = false;
                m_dataSeq.fetch_add(1);
                wake = true;
            }
        }
        if (wake) {
            FutexWake(m_dataSeq);
        }
        if (n <= 0) {
            break;
        }
    }
    m_readerDone = true;
}

// In a ring of 8 with m_head 6 and one byte unread, 4 new bytes start at 7: one goes there and
// three wrap to 0.
void TwoThreadFloorStack::Store(const unsigned char* data, std::size_t count) {
    const std::size_t size = m_ring.size();
    if (count > Free()) {
        // Overrun: the whole unread ring goes (the receiver counts what never came), and of a
        // chunk longer than the ring only its last ring's worth stays.
        m_head = m_unread = 0;
        if (count > size) {
            data += count - size;
            count = size;
        }
    }
    const std::size_t tail = (m_head + m_unread) % size;
    const std::size_t first = std::min(count, size - tail);
    std::memcpy(m_ring.data() + tail, data, first);
    std::memcpy(m_ring.data(), data + first, count - first);
    m_unread += count;
}

// With a ring of 8, m_head 6, 5 unread and max 4, two bytes come from 6 and two from 0, leaving
// m_head 2 and one unread.
std::size_t TwoThreadFloorStack::Take(unsigned char* buffer, std::size_t max) {
    const std::size_t size = m_ring.size();
    const std::size_t taken = std::min(max, m_unread);
    const std::size_t first = std::min(taken, size - m_head);
    std::memcpy(buffer, m_ring.data() + m_head, first);
    std::memcpy(buffer + first, m_ring.data(), taken - first);
    m_head = (m_head + taken) % size;
    m_unread -= taken;
    return taken;
}

long TwoThreadFloorStack::ReadSome(unsigned char* buffer, std::size_t max) {
    return WaitRead(buffer, max, kReadSomeMs);
}

// Buffered bytes come first, then -1 after a failure, then 0 at the deadline. The loop checks
// again after each wait, so an early return from the futex does no harm.
long TwoThreadFloorStack::WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) {
    Clock::time_point deadline{};
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_unread > 0) {
            const std::size_t taken = Take(buffer, max);
            const bool wakeReader = m_readerWaiting;
            if (wakeReader) {
                m_readerWaiting = false;
                m_roomSeq.fetch_add(1);
            }
            lock.unlock();
            if (wakeReader) {
                FutexWake(m_roomSeq);
            }
            return static_cast<long>(taken);
        }
        if (m_failed) {
            return -1;
        }
        // The clock is read only when the ring is empty: a read that finds bytes costs nothing
        // more.
        const Clock::time_point now = Clock::now();
        if (deadline == Clock::time_point{}) {
            deadline = now + std::chrono::milliseconds(timeoutMs);
        } else if (now >= deadline) {
            return 0;
        }
        m_callerWaiting = true;
        const std::uint32_t seen = m_dataSeq.load();
        lock.unlock();
        const timespec left = ToTimespec(deadline - now);
        FutexWait(m_dataSeq, seen, &left);
        lock.lock();
        // After a timeout the flag is still set; left so, it would cost the reader a needless
        // wake.
        m_callerWaiting = false;
    }
}

bool TwoThreadFloorStack::WriteAll(const unsigned char* data, std::size_t count) {
    return WriteAllToFd(m_fd, data, count);
}
