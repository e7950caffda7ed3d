/*
 * Implements the commapi serial, event and thread calls over an in-memory State that tests script
 * and inspect. A typical call takes the shared lock, logs itself through Record, stops there if
 * scripted to fail, and otherwise acts on the device or event behind its handle. Feed fills a
 * device's input, which ReadFile drains, while WriteFile appends to its output. Blocking calls
 * sleep on g_changed and test their condition again whenever input, masks, handles or events
 * change. Overlapped calls left pending are kept by their record and settled in
 * GetOverlappedResult.
 */
#include "fake_comm_api.h"

#include "platform/port_description.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace fake {
namespace {

// Ports and events share one handle table because CloseHandle takes either, so other calls must
// check the kind.
enum class Kind { Port, Event };

struct HandleInfo {
    Kind kind;
    // 0 for an event, which is also the answer PortOf gives for a handle that is no port.
    int port;
    // CreateWaitableEventA relies on these two defaults; CreateEventA overwrites them.
    bool manualReset = true;
    bool signalled = false;
};

// Recursive because locked functions call each other, as SetCommMask does with PortOf, and because
// scripts run under the lock. A wait on g_changed gives up one level only, so a caller must not
// hold Lock() when it enters a call that blocks, or no other thread could wake it.
std::recursive_mutex g_mutex;
std::condition_variable_any g_changed;  // input, mask or handles changed
State g_state;
std::map<commapi::HANDLE, HandleInfo> g_handles;
// Raised by each successful SetCommMask. A waiter compares it with the value it started with, so
// setting the same mask again also ends the wait.
std::map<int, unsigned> g_maskGeneration;
// The platform's status of an overlapped call that is still running.
constexpr std::uintptr_t kStillPending = 0x103;

// An overlapped WaitCommEvent that State::pendCommEvent left pending, by its record.
struct PendingWait {
    commapi::HANDLE handle;
    int port;
    unsigned generation;
    // The caller's variable is written when the wait is settled, so it has to live until then.
    DWORD* mask;
};
std::map<commapi::OVERLAPPED*, PendingWait> g_pendingWaits;
// An overlapped ReadFile that State::pendShortReads left pending, by its record.
struct PendingRead {
    commapi::HANDLE handle;
    int port;
    // Filled only when GetOverlappedResult settles the read, so the buffer must stay valid until
    // then.
    unsigned char* buffer;
    DWORD count;
    unsigned abortGeneration;
};
std::map<commapi::OVERLAPPED*, PendingRead> g_pendingReads;
// Raised by PURGE_RXABORT. A pending read whose stored value differs from this one has been
// cancelled.
std::map<int, unsigned> g_rxAbortGeneration;
// Starts above zero and is not rewound by Reset, so a handle kept from an earlier test does not
// match a new one.
std::uintptr_t g_nextHandle = 0x1000;
// Starts at 1 because BeginThread returns 0 for failure.
std::uintptr_t g_nextThread = 1;
// Per thread, so one thread's failure does not overwrite the error another is about to read.
thread_local DWORD t_lastError = 0;

// Logs the call; true when it is scripted to fail (the last error is then set).
bool Record(const Call& call) {
    // Logged before the outcome is known, so scripted failures appear in the log too.
    g_state.calls.push_back(call);
    // A name listed in fail settles the matter first, and failIf is then not run for that call.
    const bool fails =
        g_state.fail.count(call.name) != 0 || (g_state.failIf && g_state.failIf(call));
    if (fails) {
        // Read after failIf has run, so a script can choose the error call by call.
        t_lastError = g_state.failError;
    }
    return fails;
}

Call Named(const char* name, commapi::HANDLE handle = nullptr) {
    Call call;
    call.name = name;
    call.handle = handle;
    return call;
}

// The caller holds the lock. A port's number is stored with its handle; events pass 0.
commapi::HANDLE NewHandle(Kind kind, int port) {
    auto* handle = reinterpret_cast<commapi::HANDLE>(g_nextHandle);
    g_nextHandle += 0x10;
    g_handles[handle] = HandleInfo{kind, port};
    return handle;
}

// The pointer stays good until the handle is erased, so code that has waited, and thus let go of
// the lock, must look it up again.
HandleInfo* EventOf(commapi::HANDLE handle) {
    auto it = g_handles.find(handle);
    if (it == g_handles.end() || it->second.kind != Kind::Event) {
        t_lastError = commapi::ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return &it->second;
}

// An overlapped transfer that has finished signals its record's event.
void Complete(commapi::OVERLAPPED* overlapped, commapi::DWORD count) {
    // Zero stands for success here. Callers that report an error store it in Internal after this
    // call, since it would be overwritten otherwise.
    overlapped->Internal = 0;
    overlapped->InternalHigh = count;
    // A record without a known event is no error: its result is filled in and nothing is
    // signalled.
    auto it = g_handles.find(overlapped->hEvent);
    if (it != g_handles.end() && it->second.kind == Kind::Event) {
        it->second.signalled = true;
        g_changed.notify_all();
    }
}

// An event wait ends when its handle closes, the mask changes, or watched input is there.
bool EventWaitOver(commapi::HANDLE handle, int port, unsigned generation) {
    if (g_handles.count(handle) == 0 || g_maskGeneration[port] != generation) {
        return true;
    }
    const Device& device = g_state.ports[port];
    // Received input is the one event modelled. Other mask bits are stored, but nothing here ends
    // a wait on their account.
    return (device.mask & commapi::EV_RXCHAR) && !device.input.empty();
}

// What an ended event wait reports: its error (0 for success), and the mask on success.
DWORD EndEventWait(commapi::HANDLE handle, int port, unsigned generation, DWORD& mask) {
    mask = 0;
    if (g_handles.count(handle) == 0) {
        return commapi::ERROR_OPERATION_ABORTED;
    }
    // If the mask was changed meanwhile, the wait still succeeds but reports an empty mask, even
    // when input is there.
    if (g_maskGeneration[port] == generation) {
        mask = commapi::EV_RXCHAR;
    }
    return 0;
}

// The port number of an open port handle, 0 for anything else; the caller holds the lock.
int PortOfLocked(commapi::HANDLE handle) {
    auto it = g_handles.find(handle);
    return it != g_handles.end() && it->second.kind == Kind::Port ? it->second.port : 0;
}

// The open device behind a port handle, or null with ERROR_INVALID_HANDLE.
Device* DeviceOf(commapi::HANDLE handle) {
    auto it = g_handles.find(handle);
    if (it == g_handles.end() || it->second.kind != Kind::Port) {
        t_lastError = commapi::ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return &g_state.ports[it->second.port];
}

// Logs the call; the device it acts on, or null when it is scripted to fail or the handle is no
// open port.
Device* Enter(const Call& call, commapi::HANDLE handle) {
    // Record comes first, so a call on a bad handle is logged as well, and a scripted error is not
    // replaced by ERROR_INVALID_HANDLE.
    return Record(call) ? nullptr : DeviceOf(handle);
}

// "COM<n>" or "\\.\COM<n>" gives n; anything else 0.
int ParsePortName(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    if (std::strncmp(name, "\\\\.\\", 4) == 0) {
        name += 4;
    }
    if (std::strncmp(name, "COM", 3) != 0) {
        return 0;
    }
    name += 3;
    int number = 0;
    // The bound stops the loop before the number can overflow. COM1234567 stops at 123456 with the
    // 7 left over, so the name is refused; COM007 gives 7, and COM alone gives 0.
    for (; *name >= '0' && *name <= '9' && number < 100000; ++name) {
        number = number * 10 + (*name - '0');
    }
    return *name == '\0' ? number : 0;
}

// Moves the smallest of what is wanted, what the cap allows and what is queued. With a count of
// 10, a cap of 4 and 6 bytes queued, 4 move and 2 stay. An empty queue simply gives 0.
DWORD Transfer(std::deque<unsigned char>& from, unsigned char* to, DWORD count, DWORD cap) {
    const DWORD n = std::min<DWORD>({count, cap, static_cast<DWORD>(from.size())});
    std::copy_n(from.begin(), n, to);
    from.erase(from.begin(), from.begin() + n);
    return n;
}

struct ThreadStart {
    commapi::ThreadProc proc;
    void* arg;
};

void* RunThread(void* raw) {
    // Copied and freed before the procedure runs, because a procedure that calls EndThread does
    // not come back here.
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    start.proc(start.arg);
    return nullptr;
}

}  // namespace

// Drops devices, scripts, log and handles together, so references from AddPort and handles from
// earlier calls are no longer usable.
void Reset() {
    auto lock = Lock();
    g_state = State{};
    g_handles.clear();
    g_maskGeneration.clear();
    g_pendingWaits.clear();
    g_pendingReads.clear();
    g_rxAbortGeneration.clear();
    // Threads still waiting wake up, find their handle gone and return with an error.
    g_changed.notify_all();
}

// Takes no lock itself. While other threads may be using the layer, hold Lock() for as long as the
// reference is used.
State& S() {
    return g_state;
}

std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock(g_mutex);
}

Device& AddPort(int number) {
    auto lock = Lock();
    // A port that exists already is returned as it is, with its settings, input and script kept.
    auto [it, added] = g_state.ports.try_emplace(number);
    if (added) {
        commapi::DCB& dcb = it->second.dcb;
        dcb.DCBlength = sizeof(commapi::DCB);
        dcb.BaudRate = 9600;
        dcb.fBinary = 1;
        dcb.ByteSize = 8;
    }
    return it->second;
}

void Feed(int number, const std::vector<unsigned char>& bytes) {
    auto lock = Lock();
    // A number that was not added gets a device here, but without the line settings AddPort gives.
    Device& device = g_state.ports[number];
    device.input.insert(device.input.end(), bytes.begin(), bytes.end());
    g_changed.notify_all();
}

// Returns copies, so the caller can look through them without the lock while other threads go on
// logging. An empty name selects every call.
std::vector<Call> Calls(const std::string& name) {
    auto lock = Lock();
    std::vector<Call> result;
    for (const Call& call : g_state.calls) {
        if (name.empty() || call.name == name) {
            result.push_back(call);
        }
    }
    return result;
}

int Count(const std::string& name) {
    return static_cast<int>(Calls(name).size());
}

// Keeps the order in which the calls were logged, so tests can compare sequences with the noise
// left out.
std::vector<std::string> Names(const std::set<std::string>& leaveOut) {
    std::vector<std::string> names;
    for (const Call& call : Calls()) {
        if (leaveOut.count(call.name) == 0) {
            names.push_back(call.name);
        }
    }
    return names;
}

int PortOf(commapi::HANDLE handle) {
    auto lock = Lock();
    auto it = g_handles.find(handle);
    return it != g_handles.end() && it->second.kind == Kind::Port ? it->second.port : 0;
}

}  // namespace fake

namespace commapi {

using fake::Call;
using fake::Device;
using fake::Enter;
using fake::g_changed;
using fake::g_handles;
using fake::g_state;
using fake::Lock;
using fake::Named;
using fake::Record;
using fake::t_lastError;

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void*, DWORD,
                   DWORD flagsAndAttributes, HANDLE) {
    auto lock = Lock();
    Call call = Named("CreateFileA");
    call.text = fileName ? fileName : "";
    call.a = desiredAccess;
    call.b = shareMode;
    call.c = flagsAndAttributes;
    // The place this call will take in the log, noted before Record appends it, so that the handle
    // can be filled in once it exists.
    const std::size_t at = g_state.calls.size();
    if (Record(call)) {
        return INVALID_HANDLE_VALUE;
    }
    const int number = fake::ParsePortName(fileName);
    auto it = g_state.ports.find(number);
    // 0 marks a name that could not be parsed, so it is refused before the lookup result counts.
    if (number == 0 || it == g_state.ports.end()) {
        t_lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    Device& device = it->second;
    // A port can be open once at a time. A scripted openError takes precedence over the error for
    // a port in use.
    if (device.openError != 0 || device.open) {
        t_lastError = device.openError != 0 ? device.openError : ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    device.open = true;
    ++device.opens;
    HANDLE handle = fake::NewHandle(fake::Kind::Port, number);
    g_state.calls[at].handle = handle;
    return handle;
}

// Returns the error itself instead of setting the last error, apart from what Record does on a
// scripted failure. The port is not opened and its opens count stays the same.
DWORD QueryCommPortA(const char* portName) {
    auto lock = Lock();
    Call call = Named("QueryCommPortA");
    call.text = portName ? portName : "";
    if (Record(call)) {
        return g_state.failError;
    }
    const int number = fake::ParsePortName(portName);
    auto it = g_state.ports.find(number);
    if (number == 0 || it == g_state.ports.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const Device& device = it->second;
    if (device.openError != 0) {
        return device.openError;
    }
    return device.open ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

BOOL CloseHandle(HANDLE handle) {
    auto lock = Lock();
    // A scripted failure leaves the handle valid and the port open.
    if (Record(Named("CloseHandle", handle))) {
        return FALSE;
    }
    auto it = g_handles.find(handle);
    if (it == g_handles.end()) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (it->second.kind == fake::Kind::Port) {
        // Only the open flag changes. Input, mask and settings stay with the device and are there
        // when it is opened again.
        g_state.ports[it->second.port].open = false;
    }
    g_handles.erase(it);
    // Waits on this handle, or on a port behind it, have to notice that it is gone.
    g_changed.notify_all();
    return TRUE;
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

// An unknown port or a scripted failure leaves details untouched, with no error reported.
void DescribeCommPort(int number, CommPortDetails& details) {
    auto lock = Lock();
    Call call = Named("DescribeCommPort");
    call.a = static_cast<DWORD>(number);
    if (Record(call)) {
        return;
    }
    auto it = g_state.ports.find(number);
    if (it == g_state.ports.end()) {
        return;
    }
    const CommPortDetails& described = it->second.described;
    // Copied field by field, so whatever else details holds keeps the caller's value.
    details.usb = described.usb;
    details.vendorId = described.vendorId;
    details.productId = described.productId;
    details.serialNumber = described.serialNumber;
    details.manufacturer = described.manufacturer;
    details.product = described.product;
    details.description = described.description;
}

DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD max) {
    auto lock = Lock();
    Call call = Named("QueryDosDeviceA");
    call.text = deviceName ? deviceName : "";
    if (Record(call)) {
        return 0;
    }
    const int number = fake::ParsePortName(deviceName);
    if (number == 0 || g_state.ports.count(number) == 0) {
        t_lastError = ERROR_FILE_NOT_FOUND;
        return 0;
    }
    const std::string target = "/dev/fake/COM" + std::to_string(number);
    // Room is needed for two closing zeros, as the result is a list of strings ended by an empty
    // one. For COM3 the path has 14 characters, so 16 bytes are needed and 16 is returned.
    if (targetPath == nullptr || max < target.size() + 2) {
        t_lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::memcpy(targetPath, target.c_str(), target.size() + 1);
    targetPath[target.size() + 1] = '\0';
    return static_cast<DWORD>(target.size() + 2);
}

BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue) {
    auto lock = Lock();
    Call call = Named("SetupComm", handle);
    // The queue sizes go into the log and nowhere else; they do not limit input or output.
    call.a = inQueue;
    call.b = outQueue;
    if (Record(call)) {
        return FALSE;
    }
    return fake::DeviceOf(handle) ? TRUE : FALSE;
}

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    auto lock = Lock();
    Device* device = Enter(Named("GetCommState", handle), handle);
    if (device == nullptr) {
        return FALSE;
    }
    *dcb = device->dcb;
    return TRUE;
}

BOOL SetCommState(HANDLE handle, DCB* dcb) {
    auto lock = Lock();
    Call call = Named("SetCommState", handle);
    // Logged before the handle is checked, so a test can see the settings even of a call that
    // fails.
    call.dcb = *dcb;
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    // Stored without checking the values, so GetCommState gives back exactly what was set.
    device->dcb = *dcb;
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    auto lock = Lock();
    Device* device = Enter(Named("GetCommTimeouts", handle), handle);
    if (device == nullptr) {
        return FALSE;
    }
    *timeouts = device->timeouts;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    auto lock = Lock();
    Call call = Named("SetCommTimeouts", handle);
    call.timeouts = *timeouts;
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    device->timeouts = *timeouts;
    return TRUE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    auto lock = Lock();
    Call call = Named("PurgeComm", handle);
    call.a = flags;
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    // Clearing alone does not end a pending read. It goes on waiting for its full count of new
    // bytes.
    if (flags & PURGE_RXCLEAR) {
        device->input.clear();
    }
    if (flags & PURGE_RXABORT) {
        // Cancels the reads now pending on the port. Reads started later store the new value and
        // are not affected.
        ++fake::g_rxAbortGeneration[fake::PortOfLocked(handle)];
        g_changed.notify_all();
    }
    return TRUE;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped) {
    auto lock = Lock();
    Call call = Named("ReadFile", handle);
    call.a = count;
    call.overlapped = overlapped != nullptr;
    const std::size_t at = g_state.calls.size();
    // Cleared before anything can fail, so a failed or pending read leaves a count of 0.
    if (read) {
        *read = 0;
    }
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    if (buffer == nullptr && count > 0) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    // Runs under the lock and before the input is measured, so a script can supply bytes for this
    // very read.
    if (g_state.beforeRead) {
        g_state.beforeRead(*device);
    }
    // Pends only when the full count is not there yet. The bytes already queued stay in the input
    // until the read is settled.
    if (overlapped && g_state.pendShortReads && device->input.size() < count) {
        const int port = fake::PortOfLocked(handle);
        fake::g_pendingReads[overlapped] =
            fake::PendingRead{handle, port, static_cast<unsigned char*>(buffer), count,
                              fake::g_rxAbortGeneration[port]};
        overlapped->Internal = fake::kStillPending;
        t_lastError = ERROR_IO_PENDING;
        return FALSE;
    }
    // Without a pending script an empty input does not block: the read succeeds with 0 bytes, and
    // the stored timeouts play no part.
    const DWORD n =
        fake::Transfer(device->input, static_cast<unsigned char*>(buffer), count, device->readCap);
    // Field a keeps the count asked for, b the count moved.
    g_state.calls[at].b = n;
    if (overlapped) {
        fake::Complete(overlapped, n);
        // The bytes have already moved and the record is complete; just the report is delayed. The
        // count is then to be had from GetOverlappedResult, while read stays at 0.
        if (g_state.pendOverlapped) {
            t_lastError = ERROR_IO_PENDING;
            return FALSE;
        }
    }
    if (read) {
        *read = n;
    }
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* data, DWORD count, DWORD* written,
               OVERLAPPED* overlapped) {
    auto lock = Lock();
    Call call = Named("WriteFile", handle);
    call.a = count;
    call.overlapped = overlapped != nullptr;
    const std::size_t at = g_state.calls.size();
    if (written) {
        *written = 0;
    }
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    if (data == nullptr && count > 0) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    // A writeCap below the count gives a short write that still succeeds.
    const DWORD n = std::min(count, device->writeCap);
    const auto* bytes = static_cast<const unsigned char*>(data);
    device->output.insert(device->output.end(), bytes, bytes + n);
    g_state.calls[at].b = n;
    if (overlapped) {
        fake::Complete(overlapped, n);
        // As in ReadFile, the output already holds the bytes although the caller is told to wait.
        if (g_state.pendOverlapped) {
            t_lastError = ERROR_IO_PENDING;
            return FALSE;
        }
    }
    if (written) {
        *written = n;
    }
    return TRUE;
}

// Settles a pending read or event wait kept under this record. A record in neither map is taken as
// finished, and the count that Complete stored in it is returned.
BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    auto lock = Lock();
    Call call = Named("GetOverlappedResult", handle);
    call.a = static_cast<DWORD>(wait);
    if (Record(call)) {
        return FALSE;
    }
    // A handle closed before this call fails here as invalid. The aborted result below is for one
    // closed during the wait.
    if (fake::DeviceOf(handle) == nullptr) {
        return FALSE;
    }
    auto read = fake::g_pendingReads.find(overlapped);
    if (read != fake::g_pendingReads.end()) {
        // A copy, because waiting releases the lock and Reset may clear the map meanwhile. Erasing
        // by key afterwards is harmless if the entry has gone.
        const fake::PendingRead r = read->second;
        const auto over = [&] {
            return g_handles.count(r.handle) == 0 ||
                   fake::g_rxAbortGeneration[r.port] != r.abortGeneration ||
                   g_state.ports[r.port].input.size() >= r.count;
        };
        // With wait false the entry stays in the map, so the caller can ask again later.
        if (!over()) {
            if (!wait) {
                t_lastError = ERROR_IO_INCOMPLETE;
                return FALSE;
            }
            g_changed.wait(lock, over);
        }
        fake::g_pendingReads.erase(overlapped);
        // Asked again because the wait ends for several reasons. A closed handle or an abort wins
        // even if enough bytes have arrived, and those bytes stay in the input.
        if (g_handles.count(r.handle) == 0 ||
            fake::g_rxAbortGeneration[r.port] != r.abortGeneration) {
            fake::Complete(overlapped, 0);
            // Must follow Complete, which sets Internal to 0.
            overlapped->Internal = ERROR_OPERATION_ABORTED;
            *transferred = 0;
            t_lastError = ERROR_OPERATION_ABORTED;
            return FALSE;
        }
        Device& device = g_state.ports[r.port];
        // The read cap applies here too, so a settled read can still return fewer bytes than it
        // waited for.
        fake::Complete(overlapped, fake::Transfer(device.input, r.buffer, r.count, device.readCap));
    }
    auto pending = fake::g_pendingWaits.find(overlapped);
    if (pending != fake::g_pendingWaits.end()) {
        const fake::PendingWait w = pending->second;
        if (!fake::EventWaitOver(w.handle, w.port, w.generation)) {
            if (!wait) {
                t_lastError = ERROR_IO_INCOMPLETE;
                return FALSE;
            }
            g_changed.wait(lock,
                           [&] { return fake::EventWaitOver(w.handle, w.port, w.generation); });
        }
        fake::g_pendingWaits.erase(overlapped);
        // Writes the caller's mask as well: EV_RXCHAR for input, 0 if the mask changed or the
        // handle closed.
        const DWORD error = fake::EndEventWait(w.handle, w.port, w.generation, *w.mask);
        fake::Complete(overlapped, 0);
        // An event wait moves no bytes, so the count is 0, and a failure replaces the success that
        // Complete stored.
        overlapped->Internal = error;
        if (error != 0) {
            t_lastError = error;
            return FALSE;
        }
    }
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    return TRUE;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*) {
    auto lock = Lock();
    Call call = Named("CreateEventA");
    call.a = static_cast<DWORD>(manualReset);
    call.b = static_cast<DWORD>(initialState);
    const std::size_t at = g_state.calls.size();
    if (Record(call)) {
        return nullptr;
    }
    HANDLE handle = fake::NewHandle(fake::Kind::Event, 0);
    fake::HandleInfo& event = g_handles[handle];
    event.manualReset = manualReset != FALSE;
    event.signalled = initialState != FALSE;
    // Lets a test match later calls in the log with the event made here.
    g_state.calls[at].handle = handle;
    return handle;
}

BOOL SetEvent(HANDLE event) {
    auto lock = Lock();
    if (Record(Named("SetEvent", event))) {
        return FALSE;
    }
    fake::HandleInfo* info = fake::EventOf(event);
    if (info == nullptr) {
        return FALSE;
    }
    info->signalled = true;
    // Wakes every waiter; those whose condition is still false go back to sleep.
    g_changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto lock = Lock();
    if (Record(Named("ResetEvent", event))) {
        return FALSE;
    }
    fake::HandleInfo* info = fake::EventOf(event);
    if (info == nullptr) {
        return FALSE;
    }
    // No notification is needed, since clearing an event cannot end a wait.
    info->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds) {
    auto lock = Lock();
    Call call = Named("WaitForSingleObject", event);
    call.a = milliseconds;
    if (Record(call)) {
        return WAIT_FAILED;
    }
    if (fake::EventOf(event) == nullptr) {
        return WAIT_FAILED;
    }
    // Looks the event up after each wake, as another thread may have closed it. A closed event
    // counts as ready, so the wait ends and the lookup below reports failure.
    auto ready = [&] {
        fake::HandleInfo* info = fake::EventOf(event);
        return info == nullptr || info->signalled;
    };
    // Kept apart because INFINITE passed on as milliseconds would be a long but finite wait. A
    // timeout of 0 tests the event once and returns.
    if (milliseconds == INFINITE) {
        g_changed.wait(lock, ready);
    } else if (!g_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return WAIT_TIMEOUT;
    }
    fake::HandleInfo* info = fake::EventOf(event);
    if (info == nullptr) {
        return WAIT_FAILED;
    }
    // Cleared under the same lock that saw it set, so one signal of an automatic event lets one
    // waiter through.
    if (!info->manualReset) {
        info->signalled = false;
    }
    return WAIT_OBJECT_0;
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    auto lock = Lock();
    Call call = Named("SetCommMask", handle);
    call.a = mask;
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    device->mask = mask;
    // Raised after the new mask is in place, and the notification then ends waits that began under
    // the old one.
    ++fake::g_maskGeneration[fake::PortOf(handle)];
    g_changed.notify_all();
    return TRUE;
}

BOOL WaitCommEvent(HANDLE handle, DWORD* mask, OVERLAPPED* overlapped) {
    auto lock = Lock();
    Call call = Named("WaitCommEvent", handle);
    call.overlapped = overlapped != nullptr;
    *mask = 0;
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    if (device->mask == 0) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    const int port = fake::PortOf(handle);
    // Taken under the same hold of the lock that starts the wait, so a mask change in between
    // cannot be missed.
    const unsigned generation = fake::g_maskGeneration[port];
    // Without this script, even an overlapped call blocks below until the wait is over. With it,
    // the call pends even when input is already queued.
    if (overlapped && g_state.pendCommEvent) {
        fake::g_pendingWaits[overlapped] = fake::PendingWait{handle, port, generation, mask};
        overlapped->Internal = fake::kStillPending;
        overlapped->InternalHigh = 0;
        if (fake::HandleInfo* event = fake::EventOf(overlapped->hEvent)) {
            // The event may still be set from an earlier operation. Complete sets it again when
            // GetOverlappedResult settles this wait.
            event->signalled = false;
        }
        // Set last, because EventOf leaves its own error behind when the record has no event.
        t_lastError = ERROR_IO_PENDING;
        return FALSE;
    }
    // Tests the state of the input, not its arrival, so bytes queued before the call end the wait
    // at once.
    g_changed.wait(lock, [&] { return fake::EventWaitOver(handle, port, generation); });
    const DWORD error = fake::EndEventWait(handle, port, generation, *mask);
    if (error != 0) {
        t_lastError = error;
        return FALSE;
    }
    return TRUE;
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) {
    auto lock = Lock();
    Device* device = Enter(Named("ClearCommError", handle), handle);
    if (device == nullptr) {
        return FALSE;
    }
    if (errors) {
        *errors = device->errors;
    }
    // The errors are reported once: reading clears them, even when the caller passed no place to
    // store them.
    device->errors = 0;
    if (status) {
        *status = COMSTAT{};
        status->cbInQue = static_cast<DWORD>(device->input.size());
    }
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
    auto lock = Lock();
    Call call = Named("EscapeCommFunction", handle);
    call.a = function;
    Device* device = Enter(call, handle);
    if (device == nullptr) {
        return FALSE;
    }
    switch (function) {
        case SETRTS:
        case CLRRTS:
            // Each pair of cases shares one assignment, where the comparison gives true for the
            // setting function and false for the clearing one.
            device->rts = function == SETRTS;
            return TRUE;
        case SETDTR:
        case CLRDTR:
            device->dtr = function == SETDTR;
            return TRUE;
        case SETBREAK:
        case CLRBREAK:
            device->breakOn = function == SETBREAK;
            return TRUE;
        default:
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
    }
}

BOOL SetCommBreak(HANDLE handle) {
    auto lock = Lock();
    Device* device = Enter(Named("SetCommBreak", handle), handle);
    if (device == nullptr) {
        return FALSE;
    }
    device->breakOn = true;
    return TRUE;
}

BOOL ClearCommBreak(HANDLE handle) {
    auto lock = Lock();
    Device* device = Enter(Named("ClearCommBreak", handle), handle);
    if (device == nullptr) {
        return FALSE;
    }
    device->breakOn = false;
    return TRUE;
}

HANDLE CreateWaitableEventA() {
    auto lock = Lock();
    const std::size_t at = g_state.calls.size();
    if (Record(Named("CreateWaitableEventA"))) {
        return nullptr;
    }
    // The table's defaults make this a manual-reset event that starts unsignalled.
    HANDLE handle = fake::NewHandle(fake::Kind::Event, 0);
    g_state.calls[at].handle = handle;
    return handle;
}

std::intptr_t GetEventWaitHandle(HANDLE event) {
    auto lock = Lock();
    if (Record(Named("GetEventWaitHandle", event)) || fake::EventOf(event) == nullptr) {
        return -1;
    }
    // The handle's own value serves as the wait handle, which lets tests tell events apart; -1 is
    // kept for failure.
    return reinterpret_cast<std::intptr_t>(event);
}

std::intptr_t GetPortWaitHandle(HANDLE port) {
    auto lock = Lock();
    if (Record(Named("GetPortWaitHandle", port))) {
        return -1;
    }
    const int number = fake::PortOfLocked(port);
    if (number == 0) {
        t_lastError = ERROR_INVALID_HANDLE;
        return -1;
    }
    // The port's number serves as its wait handle. A real one is above 0, so it cannot be mistaken
    // for the -1 of a failure.
    return number;
}

BOOL GetCommModemStatus(HANDLE handle, DWORD* status) {
    auto lock = Lock();
    Device* device = Enter(Named("GetCommModemStatus", handle), handle);
    if (device == nullptr) {
        return FALSE;
    }
    *status = device->modemStatus;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    bool instant = false;
    // Copied under the lock and called after it is released, so a script may take its time or call
    // the layer while other threads carry on.
    std::function<void(DWORD)> onSleep;
    {
        auto lock = Lock();
        Call call = Named("Sleep");
        call.a = milliseconds;
        // The result is ignored, as a sleep has no way to report failure; a scripted failure still
        // sets the last error.
        Record(call);
        instant = g_state.instantSleep;
        onSleep = g_state.onSleep;
    }
    if (onSleep) {
        onSleep(milliseconds);
    }
    if (instant) {
        // Gives other threads a chance to run without letting real time pass.
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

// The mutex is built inside the caller's structure, so one that does not fit must stop the build.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque));

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    {
        auto lock = Lock();
        Record(Named("InitializeCriticalSection"));
    }
    // No memory is allocated. The structure must stay where it is until DeleteCriticalSection ends
    // the mutex's life.
    new (cs->opaque) std::recursive_mutex;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
    // Taken without the layer's lock and without logging. Blocking here with that lock held would
    // stop the owner from making the calls it needs before it can leave.
    std::launder(reinterpret_cast<std::recursive_mutex*>(cs->opaque))->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    std::launder(reinterpret_cast<std::recursive_mutex*>(cs->opaque))->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    {
        auto lock = Lock();
        Record(Named("DeleteCriticalSection"));
    }
    // Destroys the mutex but frees nothing, since the storage belongs to the caller. No thread may
    // still hold it.
    std::launder(reinterpret_cast<std::recursive_mutex*>(cs->opaque))->~recursive_mutex();
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        // The lock covers just the logging, so the window's handler below can use the layer from
        // other threads without a deadlock.
        auto lock = Lock();
        Call call = Named("PostMessageA");
        call.a = message;
        call.b = static_cast<DWORD>(wParam);
        // The log keeps these values as DWORDs, while the window receives them in full.
        call.c = static_cast<DWORD>(lParam);
        if (Record(call)) {
            return FALSE;
        }
    }
    // Fails without setting an error, so the last error keeps its earlier value.
    if (window == nullptr) {
        return FALSE;
    }
    window->PostCommMessage(message, wParam, lParam);
    return TRUE;
}

std::uintptr_t BeginThread(ThreadProc proc, unsigned stackSize, void* arg) {
    std::uintptr_t id = 0;
    {
        auto lock = Lock();
        Call call = Named("BeginThread");
        // The stack size is logged but not applied; the thread gets the default from the
        // attributes.
        call.a = stackSize;
        if (Record(call)) {
            return 0;
        }
        id = fake::g_nextThread++;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached because nobody joins the thread: the returned id is a plain counter value, not a
    // thread handle.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // On the heap because the new thread may read it after this function has returned. RunThread
    // frees it, or the failure branch below if no thread was started.
    auto* start = new fake::ThreadStart{proc, arg};
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, fake::RunThread, start);
    pthread_attr_destroy(&attr);
    if (started != 0) {
        delete start;
        return 0;
    }
    return id;
}

void EndThread() {
    // Ends the calling thread on the spot, so nothing after the call in its procedure runs.
    pthread_exit(nullptr);
}

}  // namespace commapi
