#pragma once
// The records behind the opaque handles of the Linux serial layer, and the registry that maps
// handle values to them. Only this layer includes this header.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/comm_api.h"

namespace commapi::linux_detail {

enum class Kind { Port, Event };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
};

struct EventObject final : Object {
    EventObject(bool manual, bool signalled)
        : Object(Kind::Event), manualReset(manual), isSignalled(signalled) {}

    void Set();
    void Reset();
    // False when the time ran out first; INFINITE waits for good.
    bool Wait(DWORD milliseconds);

    std::mutex mutex;
    std::condition_variable changed;
    const bool manualReset;
    bool isSignalled;
};

// One blocking wait at a time per lane; its eventfd lets other threads wake it.
enum Lane { kReadLane, kWriteLane, kEventLane, kLaneCount };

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

    // False when the wake-up descriptors could not be made.
    bool Valid() const;
    // Makes the lane's current or next wait return.
    void Wake(Lane lane);
    // Aborts every transfer in progress and waits for the background workers to finish.
    void Shutdown();

    const int fd;
    const bool overlapped;
    // A pseudo-terminal carries no real frame: the kernel forces 8 bits without parity.
    bool pseudoTerminal = false;
    int wakeFds[kLaneCount] = {-1, -1, -1};

    // Bumped to tell a waiting transfer or event wait why it was woken.
    std::atomic<unsigned> abortGeneration[2] = {0, 0};  // per read / write lane
    std::atomic<unsigned> maskGeneration{0};
    std::atomic<bool> closing{false};

    std::mutex mutex;  // guards everything below
    COMMTIMEOUTS timeouts{};
    RememberedDcb remembered;
    DWORD commMask = 0;
    bool haveCounters = false;
    struct Counters {
        int overrun, bufOverrun, parity, frame, brk;
    } counters{};
    // Completion of background transfers; waiters check the OVERLAPPED's status.
    std::condition_variable completed;
    std::thread workers[kLaneCount];  // background transfers and waits, one per lane
};

// Registers a record and returns its new handle value (null when out of memory).
HANDLE Register(std::shared_ptr<Object> object);
// Removes the handle; the record lives on while a call still holds it.
std::shared_ptr<Object> Unregister(HANDLE handle);
std::shared_ptr<Object> Find(HANDLE handle);

// The port behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<PortObject> FindPort(HANDLE handle);
std::shared_ptr<EventObject> FindEvent(HANDLE handle);

// Sets the thread's last error and returns FALSE, for one-line failure paths.
BOOL Fail(DWORD error);
// The error code a failed device call reports for errno.
DWORD ErrorFromErrno(int err);

}  // namespace commapi::linux_detail
