#pragma once
// The records behind the opaque handles of the Linux serial layer, and the registry that maps
// handle values to them. Only this layer includes this header.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/comm_api.h"

namespace commapi::linux_detail {

enum class Kind { Port, Event };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
};

struct PortObject;

struct EventObject final : Object {
    // With a descriptor (an eventfd, owned from now on), the event keeps it readable exactly
    // while signalled, for callers that wait in their own event loop.
    EventObject(bool manual, bool signalled, int descriptor = -1)
        : Object(Kind::Event),
          manualReset(manual),
          state(signalled ? kSignalled : 0),
          pollFd(descriptor) {}
    ~EventObject() override;
    EventObject(const EventObject&) = delete;
    EventObject& operator=(const EventObject&) = delete;

    void Set();
    void Reset();
    // Wakes every sleeper to look again at work it may take over (see Wait).
    void Nudge();
    // False when the time ran out first; INFINITE waits for good. Before each sleep, once the
    // waiter is counted, work (if given) is called with the milliseconds left and may run
    // something that sets the event; it says whether it ran anything. A Nudge after that look
    // cuts the sleep short, so work offered meanwhile is never slept through.
    bool Wait(DWORD milliseconds, const std::function<bool(DWORD left)>& work = {});

    // Bit 0 is the signal; bits 1-15 count the threads asleep on the word, so that setting an
    // event nobody sleeps on costs no system call; bits 16-31 count nudges.
    static constexpr std::uint32_t kSignalled = 1;
    static constexpr std::uint32_t kSleeper = 2;
    static constexpr std::uint32_t kSleepers = 0xfffe;
    static constexpr std::uint32_t kNudge = 0x10000;

    const bool manualReset;
    std::atomic<std::uint32_t> state;
    const int pollFd;      // -1: none
    std::mutex pollMutex;  // keeps the signal and pollFd in step
    std::mutex mutex;      // guards eventWaitPort
    // The port whose overlapped event wait last signalled through this event; a wait on the
    // event runs that wait if no thread does yet.
    std::weak_ptr<PortObject> eventWaitPort;

private:
    // Takes the signal (an auto-reset event clears it); false when there is none.
    bool TryTake();
    // Sets the signal and wakes sleepers; false when it was set already.
    bool Signal();
};

// Waits are woken by lane: reads, writes, and waits for comm events.
enum Lane { kReadLane, kWriteLane, kEventLane, kLaneCount };

// Bytes the driver still holds for the line (TIOCOUTQ); 0 when it cannot tell.
int QueuedOutputBytes(int fd);

// What GetCommState cannot read back from termios, as the caller last set it.
struct RememberedDcb {
    bool valid = false;
    DCB dcb{};
};

struct PortObject final : Object {
    PortObject(int fileDescriptor, bool overlappedIo);
    ~PortObject() override;
    PortObject(const PortObject&) = delete;
    PortObject& operator=(const PortObject&) = delete;

    // Wakes every wait in progress on the lane; later waits see the changed state themselves.
    void Wake(Lane lane);
    // Aborts every transfer in progress and waits for the background workers to finish.
    void Shutdown();
    // A worker's loop: runs queued jobs until the port closes and none is left.
    void RunJobs();
    // A wait's own wake-up descriptor, known to Wake while the wait lasts.
    void AddWaiter(Lane lane, int wakeFd);
    void RemoveWaiter(Lane lane, int wakeFd);

    const int fd;
    const bool overlapped;
    // A pseudo-terminal carries no real frame: the kernel forces 8 bits without parity.
    bool pseudoTerminal = false;
    // How full the output queue is; replaceable so tests can stand in for a slow UART.
    std::function<int(int fd)> outputQueue = QueuedOutputBytes;
    // Puts the line back as the open found it; runs just before the descriptor closes.
    std::function<void(int fd)> restoreLine;
    // Restores the line, unlocks and lets the device go, once; the descriptor's number stays
    // taken (by /dev/null) until the record goes, so a call still running cannot reach a file
    // opened later under the same number.
    void Release();
    std::once_flag released;
    // The process that opened the port. A copy inherited through fork() shares the open file
    // description, its lock and its line: only the opener puts the line back and unlocks.
    const pid_t opener;
    // The raw line set-up, done at the handle's first use (FindPort). The flag lets every
    // later use skip the once-call's own bookkeeping.
    std::once_flag linePrepared;
    std::atomic<bool> lineReady{false};

    // Bumped to tell a waiting transfer or event wait why it was woken.
    std::atomic<unsigned> abortGeneration[2] = {0, 0};  // per read / write lane
    std::atomic<unsigned> maskGeneration{0};
    std::atomic<bool> closing{false};
    // The device keeps no line error counters (a pty): ClearCommError stops asking.
    std::atomic<bool> noCounters{false};

    std::mutex mutex;  // guards the fields from here to the workers
    COMMTIMEOUTS timeouts{};
    RememberedDcb remembered;
    DWORD commMask = 0;
    bool haveCounters = false;
    struct Counters {
        int overrun, bufOverrun, parity, frame, brk;
    } counters{};
    // Completion of background transfers; waiters check the OVERLAPPED's status.
    std::condition_variable completed;
    // An overlapped event wait that no thread blocks on yet. Rather than hand it to a worker,
    // the first thread that waits for its completion runs it on its own thread.
    struct PendingEventWait {
        OVERLAPPED* overlapped = nullptr;  // null: none
        DWORD* mask = nullptr;
        DWORD watched = 0;
        unsigned generation = 0;
        bool running = false;  // a thread is waiting it out
    } eventWait;
    // Background transfers and waits run on workers that stay until the port closes, so a
    // stream of overlapped waits does not start a thread each. idleWorkers counts the workers
    // free for a new job: a job is queued only when one is free, or with a new worker.
    std::condition_variable jobReady;
    std::deque<std::function<void()>> jobs;
    int idleWorkers = 0;
    std::vector<std::thread> workers;

    std::mutex waitersMutex;  // guards waiters only
    std::vector<int> waiters[kLaneCount];

    // The bytes an event wait took in from the device when it saw them arrive, ahead of the read
    // that follows: that read and the count before it then cost no system call. Every read of
    // the device goes through here (linux_input.cpp), so the bytes keep their order.
    struct Input {
        std::mutex mutex;  // held across every read of the device
        unsigned begin = 0;
        unsigned end = 0;
        // The thread whose own last read found the device empty: its next count (one only) needs
        // no look at the device. Any later count asks the device, so a caller that counts again
        // and again without reading sees bytes that came since.
        std::thread::id drainedBy;
        // What is held is all the device had when it was taken in: the thread that reads the
        // last of it has drained the device as surely as by a read of its own.
        bool heldIsAll = false;
        // The last read of the device brought a large chunk: a stream is flowing, so the next
        // event wait reads before it polls, as the bytes are most likely there already.
        bool flowing = false;
        unsigned char bytes[4096];
    } input;
};

// Registers a record and returns its new handle value (null when out of memory).
HANDLE Register(std::shared_ptr<Object> object);
// Removes the handle; the record lives on while a call still holds it.
std::shared_ptr<Object> Unregister(HANDLE handle);
std::shared_ptr<Object> Find(HANDLE handle);

// The port behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<PortObject> FindPort(HANDLE handle);
std::shared_ptr<EventObject> FindEvent(HANDLE handle);

// Reads up to count bytes: those taken in first, else from the device (which never blocks).
// Returns what read() would, -1 with errno set on failure.
long ReadInput(PortObject& port, unsigned char* buffer, std::size_t count);
// Takes in what the device holds, when nothing is held yet; whether bytes are held now.
bool FillInput(PortObject& port);
// While a stream flows, takes in what the device holds without a poll first; whether bytes
// are held now. Asks the device only when nothing is held and the last read was large.
bool FillFlowingInput(PortObject& port);
// Bytes waiting: those held, and the device's count unless this thread's own last read found
// the device empty and it has not counted since.
DWORD InputQueueCount(PortObject& port);
// Drops what is held and what the device holds (TCIFLUSH); false with errno on failure.
bool PurgeInput(PortObject& port);

// Sets the thread's last error and returns FALSE, for one-line failure paths.
BOOL Fail(DWORD error);
// The error code a failed device call reports for errno.
DWORD ErrorFromErrno(int err);

}  // namespace commapi::linux_detail
