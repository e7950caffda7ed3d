#pragma once
// A scripted stand-in for the serial platform layer. Link it instead of the real layer (with the
// comms_core objects) to drive CComms through failures a real tty cannot produce.
//
// Model
// - Ports are simulated devices numbered like COM ports (COM1 is 1). CreateFileA accepts
//   "COM<n>" and "\\.\COM<n>"; a number without a Device fails with ERROR_FILE_NOT_FOUND, a
//   Device with openError set fails with that error (a port held elsewhere), an open Device
//   fails with ERROR_ACCESS_DENIED (ports open exclusively). QueryCommPortA returns the error
//   CreateFileA would set (ERROR_SUCCESS when it would open) and opens nothing.
// - Every call is appended to State::calls with its interesting arguments.
// - A call fails when its name is in State::fail or State::failIf returns true for it; it then
//   returns its failure value and sets the last error to State::failError.
// - Synchronous reads and writes never wait: a read takes what Device::input holds (at most
//   readCap bytes), a write appends to Device::output (at most writeCap bytes). So the time-outs
//   always appear to have run out when less is available.
// - Overlapped reads and writes complete at once; with State::pendOverlapped they report
//   ERROR_IO_PENDING instead and GetOverlappedResult then gives the count. Either way the
//   record's event is signalled. Events are real (SetEvent, ResetEvent, WaitForSingleObject).
// - WaitCommEvent really blocks until Feed() delivers input while the mask holds EV_RXCHAR, the
//   mask is changed (SetCommMask), or the handle is closed. With State::pendCommEvent and an
//   OVERLAPPED it reports ERROR_IO_PENDING instead, and GetOverlappedResult does that waiting
//   and writes the mask (0 when the mask changed) before it completes the record.
// - With State::pendShortReads an overlapped ReadFile that finds fewer bytes than it asks for
//   pends; GetOverlappedResult then waits until enough input has been fed, or PurgeComm with
//   PURGE_RXABORT or CloseHandle ends it with ERROR_OPERATION_ABORTED. State::beforeRead runs
//   under the lock just before a read takes its bytes (e.g. to empty the input in between).
// - DescribeCommPort hands out what Device::described holds, for any present port.
// - CreateWaitableEventA makes an ordinary event; GetEventWaitHandle returns its handle value
//   (so a test can look at it with WaitForSingleObject), GetPortWaitHandle the port's number.
// - Locks are real recursive mutexes, BeginThread starts a real thread, Sleep really sleeps,
//   PostMessageA calls the target.
//
// Use
// - Reset() before each test (no ports, no failures, empty log), AddPort() to create devices.
// - While a thread started through BeginThread may run, read or change State only under Lock(),
//   or through the helpers below, which lock themselves.
//
// Extending: add fields to Device or State and a branch in the one function concerned; give
// new failure points a name in State::fail (the function's own name where possible).

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "comms_ports.h"
#include "platform/comm_api.h"

namespace fake {

using commapi::DWORD;

// One platform call as the fake saw it. Fields a call does not use stay zero.
struct Call {
    std::string name;                  // the function, e.g. "SetCommState"
    std::string text;                  // CreateFileA, QueryDosDeviceA, QueryCommPortA: the name
    commapi::HANDLE handle = nullptr;  // the handle the call was made on (CreateFileA: result)
    // CreateFileA: access, share mode, flags. SetupComm: in, out queue. PurgeComm, SetCommMask,
    // EscapeCommFunction: the argument. ReadFile, WriteFile: count, transferred. Sleep: ms.
    // BeginThread: stack size. PostMessageA: message, wParam, lParam.
    DWORD a = 0, b = 0, c = 0;
    commapi::DCB dcb{};                // SetCommState: the record passed
    commapi::COMMTIMEOUTS timeouts{};  // SetCommTimeouts: the record passed
    bool overlapped = false;           // ReadFile, WriteFile, WaitCommEvent: an OVERLAPPED given
};

// A simulated serial device.
struct Device {
    DWORD openError = 0;  // non-zero: CreateFileA fails with it
    commapi::DCB dcb{};   // the line as GetCommState reports it; SetCommState stores here
    commapi::COMMTIMEOUTS timeouts{};
    std::deque<unsigned char> input;    // bytes that reads deliver
    std::vector<unsigned char> output;  // bytes written
    DWORD readCap = ~DWORD{0};          // at most this many bytes per read
    DWORD writeCap = ~DWORD{0};         // at most this many bytes per write
    DWORD errors = 0;                   // ClearCommError reports and clears these
    DWORD modemStatus = 0;              // GetCommModemStatus
    bool rts = false;                   // EscapeCommFunction SETRTS / CLRRTS
    bool dtr = false;                   // EscapeCommFunction SETDTR / CLRDTR
    bool breakOn = false;  // SetCommBreak / ClearCommBreak, EscapeCommFunction SETBREAK / CLRBREAK
    bool open = false;
    int opens = 0;  // successful CreateFileA calls
    DWORD mask = 0;
    // DescribeCommPort copies usb, the ids, the texts and the description from here.
    CommPortDetails described;
};

struct State {
    std::map<int, Device> ports;  // present ports by number
    std::set<std::string> fail;   // names of calls that fail
    DWORD failError = commapi::ERROR_GEN_FAILURE;
    std::function<bool(const Call&)> failIf;  // called under the lock; must not call back
    bool pendOverlapped = false;
    bool pendCommEvent = false;               // overlapped WaitCommEvent pends; see the model above
    bool pendShortReads = false;              // an overlapped read short of bytes pends; see above
    std::function<void(Device&)> beforeRead;  // called under the lock; must not call back
    std::vector<Call> calls;
    // Sleep: when set, only yields instead of waiting (reader thread start delay, polls).
    bool instantSleep = false;
    // Sleep: called with the duration after the call is logged, without the fake's lock held,
    // so it may call back into the library (e.g. hand bytes to a ring while a reader waits).
    std::function<void(DWORD)> onSleep;
};

// Clears all state. No thread started through BeginThread may still run.
void Reset();
// The state; see Lock().
State& S();
// Holds the fake's lock (recursive) for as long as the result lives.
std::unique_lock<std::recursive_mutex> Lock();
// Creates (or returns) the device COM<number>, with a plain 9600 8N1 line.
Device& AddPort(int number);
// Queues bytes as received on COM<number> and wakes a pending WaitCommEvent.
void Feed(int number, const std::vector<unsigned char>& bytes);
// The calls made so far, all of them or those of one name, copied under the lock.
std::vector<Call> Calls(const std::string& name = {});
int Count(const std::string& name);
// The names of the calls made so far, in order, optionally leaving out some (e.g. "Sleep").
std::vector<std::string> Names(const std::set<std::string>& leaveOut = {});
// The port number of an open port handle, 0 for anything else.
int PortOf(commapi::HANDLE handle);

}  // namespace fake
