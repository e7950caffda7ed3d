// The port's input: the bytes an event wait took in from the device, then the device itself.

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/linux/linux_handles.h"

namespace commapi::linux_detail {

namespace {

// A read at least this large says the sender is ahead of us. Echo and line traffic come in far
// smaller pieces, so they keep waiting in poll and never pay a read that finds nothing.
constexpr ssize_t kFlowingRead = sizeof PortObject::Input::bytes / 2;

// Under the input's lock: reads the device and notes whether it was left empty, and whether
// a stream looks to be flowing.
long ReadDevice(PortObject& port, unsigned char* buffer, std::size_t count) {
    const ssize_t n = ::read(port.fd, buffer, count);
    const int err = errno;
    port.input.flowing = n >= kFlowingRead;
    if (n >= 0 || err == EAGAIN) {
        port.input.drainedBy = n >= 0 && static_cast<std::size_t>(n) == count
                                   ? std::thread::id()
                                   : std::this_thread::get_id();
    }
    errno = err;
    return static_cast<long>(n);
}

}  // namespace

long ReadInput(PortObject& port, unsigned char* buffer, std::size_t count) {
    PortObject::Input& input = port.input;
    std::lock_guard lock(input.mutex);
    if (input.begin == input.end) {
        return ReadDevice(port, buffer, count);
    }
    const std::size_t n = std::min<std::size_t>(count, input.end - input.begin);
    std::memcpy(buffer, input.bytes + input.begin, n);
    input.begin += static_cast<unsigned>(n);
    if (input.begin == input.end) {
        input.begin = input.end = 0;
        if (input.heldIsAll) {
            input.drainedBy = std::this_thread::get_id();
            input.heldIsAll = false;
        }
    }
    return static_cast<long>(n);
}

namespace {

// Reads the device into an empty input buffer (only while a stream flows, when asked so);
// whether bytes are held afterwards.
bool FillEmptyInput(PortObject& port, bool onlyWhileFlowing) {
    PortObject::Input& input = port.input;
    std::lock_guard lock(input.mutex);
    if (input.begin == input.end && (input.flowing || !onlyWhileFlowing)) {
        const long n = ReadDevice(port, input.bytes, sizeof input.bytes);
        input.begin = 0;
        input.end = n > 0 ? static_cast<unsigned>(n) : 0;
        input.heldIsAll = n > 0 && input.drainedBy == std::this_thread::get_id();
    }
    return input.begin != input.end;
}

}  // namespace

bool FillInput(PortObject& port) {
    return FillEmptyInput(port, false);
}

bool FillFlowingInput(PortObject& port) {
    return FillEmptyInput(port, true);
}

DWORD InputQueueCount(PortObject& port) {
    PortObject::Input& input = port.input;
    std::lock_guard lock(input.mutex);
    const DWORD held = input.end - input.begin;
    if (input.drainedBy == std::this_thread::get_id()) {
        // The device was empty when this thread last read it: bytes that came after are found
        // by its next wait. Said once, then the device is asked again.
        input.drainedBy = std::thread::id();
        return held;
    }
    int waiting = 0;
    if (ioctl(port.fd, FIONREAD, &waiting) != 0 || waiting < 0) {
        waiting = 0;
    }
    return held + static_cast<DWORD>(waiting);
}

bool PurgeInput(PortObject& port) {
    PortObject::Input& input = port.input;
    std::lock_guard lock(input.mutex);
    input.begin = input.end = 0;
    input.drainedBy = std::thread::id();
    input.heldIsAll = false;
    input.flowing = false;
    return tcflush(port.fd, TCIFLUSH) == 0;
}

}  // namespace commapi::linux_detail
