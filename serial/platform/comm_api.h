#pragma once
/// @file comm_api.h
/// The serial, thread, lock and message calls that CComms makes, under their Win32 names, in
/// namespace commapi. On Windows they are the real API (this header then only brings them into
/// the namespace and adds GetPortsDirectoryA, QueryCommPortA, BeginThread and EndThread);
/// elsewhere this library implements them over termios and POSIX threads, as documented here.
///
/// Code that uses the layer says `using namespace commapi;` in its .cpp files and names constants
/// unqualified: on Windows they are the platform's macros, elsewhere the constants below.

#include <cstdint>

#include "comms_export.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace commapi {

using ::BOOL;
using ::BYTE;
using ::COMMTIMEOUTS;
using ::COMSTAT;
using ::CRITICAL_SECTION;
using ::DCB;
using ::DWORD;
using ::HANDLE;
using ::HWND;
using ::LPARAM;
using ::OVERLAPPED;
using ::UINT;
using ::WORD;
using ::WPARAM;

using ::ClearCommBreak;
using ::ClearCommError;
using ::CloseHandle;
using ::CreateEventA;
using ::CreateFileA;
using ::DeleteCriticalSection;
using ::EnterCriticalSection;
using ::EscapeCommFunction;
using ::GetCommModemStatus;
using ::GetCommState;
using ::GetCommTimeouts;
using ::GetLastError;
using ::GetOverlappedResult;
using ::InitializeCriticalSection;
using ::LeaveCriticalSection;
using ::PostMessageA;
using ::PurgeComm;
using ::QueryDosDeviceA;
using ::ReadFile;
using ::ResetEvent;
using ::SetCommBreak;
using ::SetCommMask;
using ::SetCommState;
using ::SetCommTimeouts;
using ::SetEvent;
using ::SetLastError;
using ::SetupComm;
using ::Sleep;
using ::WaitCommEvent;
using ::WaitForSingleObject;
using ::WriteFile;

// No port directory on Windows, which names its ports itself: always 0.
COMMS_API DWORD GetPortsDirectoryA(char* buffer, DWORD size);
// Windows can only tell by opening: the port is opened with CreateFileA and closed at once.
// Returns what that open set as the last error, ERROR_SUCCESS when it opened.
COMMS_API DWORD QueryCommPortA(const char* portName);

using ThreadProc = void(__cdecl*)(void*);

// The runtime's thread start; 0 when the thread could not be started.
COMMS_API std::uintptr_t BeginThread(ThreadProc proc, unsigned stackSize, void* arg);
// The runtime's thread exit, called by a thread as its last act.
[[noreturn]] COMMS_API void EndThread();

// A manual-reset event, not signalled, made with CreateEventA; null on failure.
COMMS_API HANDLE CreateWaitableEventA();
// The event handle itself, for WaitForMultipleObjects; -1 for a null handle.
COMMS_API std::intptr_t GetEventWaitHandle(HANDLE event);
// A comm handle is signalled by any transfer's end, not by bytes arriving: always -1, with
// ERROR_NOT_SUPPORTED.
COMMS_API std::intptr_t GetPortWaitHandle(HANDLE port);

}  // namespace commapi

#else  // our own implementation

/// The platform layer: the Win32 serial API's names, types and results, implemented over
/// termios on Linux. Functions that return BOOL set the thread's last error (GetLastError())
/// when they fail, with the Win32 error numbers below.
namespace commapi {

using BOOL = int;               ///< Win32 truth value: non-zero (TRUE) or 0 (FALSE).
using BYTE = unsigned char;     ///< 8-bit unsigned.
using WORD = std::uint16_t;     ///< 16-bit unsigned.
using DWORD = std::uint32_t;    ///< 32-bit unsigned.
using UINT = unsigned int;      ///< Message ids.
using WPARAM = std::uintptr_t;  ///< A notification's first parameter (the chunk's length).
using LPARAM = std::intptr_t;   ///< A notification's second parameter (0 here).
using HANDLE = void*;           ///< A port, event or other object of this layer.

/// A window that takes notifications. A program implements it (for example by posting an event
/// to its GUI thread) and passes its address where the API takes a window handle
/// (CComms::SetHWND). It must outlive its use by the port object.
class MessageTarget {
public:
    /// Called on the serial library's reader thread for each notification; must not block, and
    /// must not close or destroy the port object that posts it.
    /// @param message the notification id (WM_COMM_RXCHAR, WM_COMM_BUFFER_OVERLOAD or the ids
    ///                set in their place).
    /// @param wParam  for WM_COMM_RXCHAR the chunk's length in bytes, otherwise 0.
    /// @param lParam  0.
    virtual void PostCommMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept = 0;

protected:
    /// Not deleted through this interface.
    ~MessageTarget() = default;
};
/// Where notifications go: a program's MessageTarget (a Win32 window handle on Windows).
using HWND = MessageTarget*;

/// The line configuration (Win32's device control block), read with GetCommState and written
/// with SetCommState. Linux honours: BaudRate (any rate; non-standard ones through the kernel's
/// arbitrary-rate interface), ByteSize 5 to 8, Parity (NOPARITY to SPACEPARITY), StopBits
/// ONESTOPBIT or TWOSTOPBITS (ONE5STOPBITS is refused), fParity (input parity checking),
/// fOutxCtsFlow (RTS/CTS flow control), fOutX and fInX (XON/XOFF), fRtsControl and fDtrControl
/// (DISABLE or ENABLE; RTS_CONTROL_HANDSHAKE turns on RTS/CTS flow control as fOutxCtsFlow
/// does), XonChar and XoffChar. It refuses fOutxDsrFlow, DTR_CONTROL_HANDSHAKE and
/// RTS_CONTROL_TOGGLE. A pseudo-terminal always runs 8 data bits without parity. The other
/// fields are kept as given and read back as stored.
struct DCB {
    /// @name Fields
    /// As in the Win32 record of the same name; see the structure's notes for what Linux
    /// honours.
    ///@{

    /// The Win32 field of this name (see the structure's notes).
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
    ///@}
};
static_assert(sizeof(DCB) == 28, "DCB keeps its platform size");

/// A port's time-outs in milliseconds, with Win32's meaning: a read ends when its count has
/// come, when ReadIntervalTimeout passes between two bytes after the first, or when
/// ReadTotalTimeoutMultiplier times the count plus ReadTotalTimeoutConstant has passed; a write
/// ends when all is written or WriteTotalTimeoutMultiplier times the count plus
/// WriteTotalTimeoutConstant has passed. An interval of 0 turns the gap limit off, and a
/// multiplier and constant both 0 the total limit (all three read values 0: a read waits for
/// its whole count). ReadIntervalTimeout MAXDWORD with both read totals 0 returns at once with
/// what is there; with the multiplier also MAXDWORD and a constant, it waits up to the
/// constant for the first byte and returns with what has come.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;  ///< Longest gap between two bytes of a read, after the first.
    DWORD ReadTotalTimeoutMultiplier;   ///< Per byte requested, added to the read's total limit.
    DWORD ReadTotalTimeoutConstant;     ///< Added once to the read's total limit.
    DWORD WriteTotalTimeoutMultiplier;  ///< Per byte written, added to the write's total limit.
    DWORD WriteTotalTimeoutConstant;    ///< Added once to the write's total limit.
};

/// The port's queues and hold flags, filled by ClearCommError.
struct COMSTAT {
    /// @name Hold flags
    /// Win32's transmission hold flags; this layer leaves them 0.
    ///@{

    /// Win32's hold flag of this name; 0 here.
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    ///@}
    DWORD cbInQue;   ///< Bytes received and not yet read.
    DWORD cbOutQue;  ///< Bytes written and not yet sent.
};

/// An overlapped (asynchronous) transfer or event wait on a port opened with
/// FILE_FLAG_OVERLAPPED: the call returns at once, FALSE with ERROR_IO_PENDING when it goes
/// on, and GetOverlappedResult waits for it. hEvent is set when it completes.
struct OVERLAPPED {
    std::uintptr_t Internal;      ///< Status of the transfer (the layer's).
    std::uintptr_t InternalHigh;  ///< Bytes transferred (the layer's).
    DWORD Offset;                 ///< Unused by serial ports; set to 0.
    DWORD OffsetHigh;             ///< Unused by serial ports; set to 0.
    HANDLE hEvent;                ///< A manual-reset event from CreateEventA, or null.
};

/// Opaque storage for a recursive lock (InitializeCriticalSection and the calls after it).
struct CRITICAL_SECTION {
    alignas(16) unsigned char opaque[64];  ///< The lock itself; not to be touched.
};

constexpr BOOL FALSE = 0;                ///< BOOL false.
constexpr BOOL TRUE = 1;                 ///< BOOL true.
constexpr DWORD INFINITE = 0xFFFFFFFFu;  ///< A wait without a time limit.
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;  ///< The largest DWORD (special time-out values).
/// The handle of no object: what CreateFileA returns on failure, and a closed CComms holds.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

/// @name CreateFileA arguments
/// Access rights, creation disposition and flags, with their Win32 values.
///@{

/// A CreateFileA argument with its Win32 meaning.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
///@}

/// @name Error numbers
/// What GetLastError() gives after a failed call, with the Win32 numbers: ERROR_FILE_NOT_FOUND
/// (no such port), ERROR_PATH_NOT_FOUND (port directory not searchable), ERROR_ACCESS_DENIED
/// (not permitted), ERROR_SHARING_VIOLATION (held by another), ERROR_IO_PENDING (an overlapped
/// call goes on), ERROR_IO_INCOMPLETE (not finished yet), ERROR_OPERATION_ABORTED (purged or
/// closed), ERROR_INVALID_HANDLE (not an open object of this layer), and so on.
///@{

/// A Win32 error number (see the group's notes).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_COMMAND = 22;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_COUNTER_TIMEOUT = 1121;
///@}

/// @name Parity and stop bits
/// DCB::Parity and DCB::StopBits values; the same numbers as comm_settings uses.
///@{

/// A DCB::Parity or DCB::StopBits value.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
///@}

/// @name DTR and RTS control
/// DCB::fDtrControl and DCB::fRtsControl values (see DCB for what Linux refuses).
///@{

/// A DCB::fDtrControl or DCB::fRtsControl value.
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;
///@}

/// @name PurgeComm flags
/// ABORT ends pending transfers in that direction, CLEAR empties that driver queue.
///@{

/// A PurgeComm flag.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;
///@}

constexpr DWORD EV_RXCHAR = 0x0001;  ///< SetCommMask / WaitCommEvent: a byte was received.

/// @name EscapeCommFunction functions
/// Raise (SET) or lower (CLR) the RTS or DTR line at once.
///@{

/// An EscapeCommFunction function.
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD SETBREAK = 8;
constexpr DWORD CLRBREAK = 9;
///@}

/// @name Modem status bits
/// GetCommModemStatus bits: CTS, DSR, ring indicator and carrier detect (RLSD) on.
///@{

/// A GetCommModemStatus bit.
constexpr DWORD MS_CTS_ON = 0x0010;
constexpr DWORD MS_DSR_ON = 0x0020;
constexpr DWORD MS_RING_ON = 0x0040;
constexpr DWORD MS_RLSD_ON = 0x0080;
///@}

/// @name Line error bits
/// ClearCommError bits: input queue overflow, hardware overrun, parity error, framing error,
/// break received.
///@{

/// A ClearCommError bit.
constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;
///@}

constexpr UINT WM_USER = 0x0400;  ///< First message id free for programs (notification ids).

/// Opens a port exclusively. Ports are named "COM<n>" or "\\.\COM<n>" (n 1 to 255); nothing
/// else opens, and a name is never taken as a file path. On Linux the name resolves through the
/// port directory (GetPortsDirectoryA) or the built-in table (COM1-32 /dev/ttyS0-31, COM33-64
/// /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31); the open takes an advisory lock on the device
/// and leaves the line settings alone until they are set; closing puts them back. The
/// descriptor closes on exec.
/// @param fileName            the port name.
/// @param desiredAccess       GENERIC_READ | GENERIC_WRITE.
/// @param shareMode           0 (ports are never shared).
/// @param securityAttributes  null.
/// @param creationDisposition OPEN_EXISTING.
/// @param flagsAndAttributes  0, or FILE_FLAG_OVERLAPPED for overlapped transfers and waits.
/// @param templateFile        null.
/// @return the port's handle, or INVALID_HANDLE_VALUE with GetLastError() saying why.
COMMS_API HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                             void* securityAttributes, DWORD creationDisposition,
                             DWORD flagsAndAttributes, HANDLE templateFile);
/// Closes a port (ending its pending transfers and waits, putting its line back and dropping its
/// lock) or an event. FALSE with ERROR_INVALID_HANDLE for anything else.
COMMS_API BOOL CloseHandle(HANDLE handle);
/// The calling thread's last error: the Win32 number the last failing call of this layer set.
COMMS_API DWORD GetLastError();
/// Sets the calling thread's last error.
COMMS_API void SetLastError(DWORD error);
/// For "COM<n>": the device path the name maps to, as one string with a second terminator.
/// Returns the characters stored, 0 when the name maps to nothing or the buffer is too small.
COMMS_API DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD max);
/// The port directory in force: $COMMS_PORTS_DIR, else
/// ${XDG_CONFIG_HOME:-$HOME/.config}/comms/ports. Returns the characters stored without the
/// terminator, 0 when no directory can be named or the buffer is too small. (Always 0 on
/// Windows, which names its ports itself.)
COMMS_API DWORD GetPortsDirectoryA(char* buffer, DWORD size);
//// What CreateFileA would make of the port name now, found without opening the device (an open
/// raises DTR and RTS, which resets boards wired to reset on DTR): ERROR_SUCCESS when it would
/// open, ERROR_SHARING_VIOLATION when its lock is held, ERROR_ACCESS_DENIED when this process
/// may not open it, otherwise the error that marks it missing (ERROR_FILE_NOT_FOUND,
/// ERROR_PATH_NOT_FOUND, ...). A device must be a tty bound to a driver's device in sysfs, or a
/// pseudo-terminal slave; the lock is looked up in /proc/locks. Sets no last error. (On
/// Windows the port is opened with CreateFileA and closed at once.)
COMMS_API DWORD QueryCommPortA(const char* portName);

/// Asks for driver queue sizes; the kernel's own queues serve on Linux. FALSE for a handle
/// that is not an open port.
COMMS_API BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue);
/// Reads the line configuration. FALSE for a handle that is not an open port.
COMMS_API BOOL GetCommState(HANDLE handle, DCB* dcb);
/// Sets the line configuration all at once or not at all: what the device cannot run leaves
/// the line as it was and fails with ERROR_INVALID_PARAMETER (see DCB). Also sets RTS and DTR
/// as fRtsControl and fDtrControl say.
COMMS_API BOOL SetCommState(HANDLE handle, DCB* dcb);
/// Reads the port's time-outs (as last set; a new port has all five 0).
COMMS_API BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts);
/// Sets the port's time-outs; a transfer uses those in force when it begins.
COMMS_API BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts);
/// Ends pending transfers and empties queues as the PURGE_ flags say.
COMMS_API BOOL PurgeComm(HANDLE handle, DWORD flags);

/// Reads up to @p count bytes under the port's time-outs (COMMTIMEOUTS); *read gets the count.
/// With an OVERLAPPED on an overlapped port: TRUE when done at once, else FALSE with
/// ERROR_IO_PENDING and GetOverlappedResult finishes it.
COMMS_API BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read,
                        OVERLAPPED* overlapped);
/// Writes @p count bytes under the port's write time-outs; *written gets the count. Overlapped
/// as ReadFile.
COMMS_API BOOL WriteFile(HANDLE handle, const void* data, DWORD count, DWORD* written,
                         OVERLAPPED* overlapped);
/// The outcome of an overlapped transfer or event wait: with @p wait TRUE it waits for it;
/// otherwise FALSE with ERROR_IO_INCOMPLETE while it goes on. *transferred gets its count.
COMMS_API BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred,
                                   BOOL wait);
/// A new event, manual-reset or auto-reset, set or not; @p securityAttributes and @p name are
/// ignored (pass null). Null on failure. Close it with CloseHandle.
COMMS_API HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState,
                              const char* name);
// Events also work as plain events here; on Windows these are the platform's own.
/// @name WaitForSingleObject results
/// The event was set, the time ran out, or the handle is not an event.
///@{

/// A WaitForSingleObject result.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
///@}
/// Sets an event: a manual-reset one lets every waiter through until reset, an auto-reset one
/// exactly one.
COMMS_API BOOL SetEvent(HANDLE event);
/// Clears an event.
COMMS_API BOOL ResetEvent(HANDLE event);
/// Waits up to @p milliseconds (INFINITE: no limit) for the event to be set.
/// @return WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
COMMS_API DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);

/// Chooses the events WaitCommEvent waits for (EV_RXCHAR); a new mask, 0 included, ends a
/// pending wait with an empty mask.
COMMS_API BOOL SetCommMask(HANDLE handle, DWORD mask);
/// Waits for one of the masked events; *mask gets those that happened (0 when the mask was
/// changed meanwhile). Overlapped as ReadFile.
/// On Linux an EV_RXCHAR wait ends at once while unread bytes wait, where Windows reports only
/// bytes that came since the last wait: after each wait, read what ClearCommError counts, or a
/// loop that waits without reading spins instead of sleeping.
COMMS_API BOOL WaitCommEvent(HANDLE handle, DWORD* mask, OVERLAPPED* overlapped);
/// Reads and clears the line errors (CE_ bits) into *errors and the queue counts into
/// *status; either may be null.
COMMS_API BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status);
/// Raises or lowers RTS or DTR, or starts or ends a break, at once (SETRTS, CLRRTS, SETDTR,
/// CLRDTR, SETBREAK, CLRBREAK); others fail with ERROR_INVALID_PARAMETER.
COMMS_API BOOL EscapeCommFunction(HANDLE handle, DWORD function);
/// Holds the line in the break state (TIOCSBRK) until ClearCommBreak. A pseudo-terminal takes
/// the request and sends nothing.
COMMS_API BOOL SetCommBreak(HANDLE handle);
/// Ends the break state (TIOCCBRK).
COMMS_API BOOL ClearCommBreak(HANDLE handle);
/// The modem input lines as MS_ bits. A pseudo-terminal has none and fails here.
COMMS_API BOOL GetCommModemStatus(HANDLE handle, DWORD* status);

/// @name Waiting from an event loop
/// Not Win32: what a caller's own event loop can wait on.
///@{

/// A manual-reset event, not signalled, whose state a descriptor mirrors (GetEventWaitHandle);
/// null on failure. It is an ordinary event for every other call.
COMMS_API HANDLE CreateWaitableEventA();
/// For an event from CreateWaitableEventA: a descriptor that polls readable exactly while the
/// event is signalled. It lives as long as the event; CloseHandle closes it. -1 for any other
/// handle (ERROR_INVALID_HANDLE).
COMMS_API std::intptr_t GetEventWaitHandle(HANDLE event);
/// For a port: its device's descriptor, readable while received bytes wait in the driver. It
/// lives as long as the handle; CloseHandle ends a poll() in progress on it (the number is then
/// left readable until it is reused). -1 for anything else (ERROR_INVALID_HANDLE).
COMMS_API std::intptr_t GetPortWaitHandle(HANDLE port);
///@}

/// Suspends the calling thread for about @p milliseconds.
COMMS_API void Sleep(DWORD milliseconds);
/// Makes a recursive lock in @p cs.
COMMS_API void InitializeCriticalSection(CRITICAL_SECTION* cs);
/// Takes the lock, waiting for it; the holding thread may take it again.
COMMS_API void EnterCriticalSection(CRITICAL_SECTION* cs);
/// Gives the lock back once for each time it was taken.
COMMS_API void LeaveCriticalSection(CRITICAL_SECTION* cs);
/// Destroys the lock; nobody may hold or wait for it then.
COMMS_API void DeleteCriticalSection(CRITICAL_SECTION* cs);

/// Hands the message to the target; never blocks. FALSE for a null target.
COMMS_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/// A thread's body for BeginThread.
using ThreadProc = void (*)(void*);

/// Starts a detached thread; a requested stack below the platform minimum is raised to it.
/// Returns 0 when the thread could not be started.
COMMS_API std::uintptr_t BeginThread(ThreadProc proc, unsigned stackSize, void* arg);
/// Ends the calling thread started by BeginThread.
[[noreturn]] COMMS_API void EndThread();

}  // namespace commapi

#endif

namespace commapi {

/// What stands behind a port name, looked at without opening its device: the reason an open
/// fails, in more detail than the last error it sets (which stays as it is). The values of
/// COMMPORTREASON::reason.
enum : DWORD {
    COMM_PORT_OPENS = 0,         ///< nothing in the way that can be seen without opening
    COMM_PORT_UNKNOWN,           ///< mapped; the platform cannot tell more without opening
    COMM_PORT_BAD_NAME,          ///< not "COM<n>" or "\\.\COM<n>" with n from 1 to 255
    COMM_PORT_UNMAPPED,          ///< the name maps to no device
    COMM_PORT_DIR_UNSEARCHABLE,  ///< the port directory exists but cannot be searched
    COMM_PORT_DANGLING_LINK,     ///< the entry is a symbolic link that leads nowhere
    COMM_PORT_MISSING,           ///< the device the name maps to does not exist
    COMM_PORT_FOLDER,            ///< a folder stands there
    COMM_PORT_REGULAR_FILE,      ///< a regular file stands there
    COMM_PORT_SPECIAL_FILE,      ///< a pipe or a socket stands there
    COMM_PORT_NOT_TTY,           ///< a device that is not a terminal (such as /dev/null)
    COMM_PORT_NO_HARDWARE,       ///< a terminal with no serial hardware behind it
    COMM_PORT_ACCESS_DENIED,     ///< this process may not open the device
    COMM_PORT_HELD,              ///< another open holds the port
};

/// What QueryCommPortReasonA found behind a port name.
struct COMMPORTREASON {
    DWORD reason;         ///< a COMM_PORT_ value
    DWORD error;          ///< what an open would set as the last error now (QueryCommPortA)
    DWORD holderId;       ///< COMM_PORT_HELD: the holding process, 0 when not known
    BOOL holderIsSelf;    ///< COMM_PORT_HELD: the holder is the calling process
    BOOL groupPending;    ///< COMM_PORT_ACCESS_DENIED: a member of group, but not in this session
    BOOL notADirectory;   ///< COMM_PORT_DIR_UNSEARCHABLE: something else stands in its place
    char device[512];     ///< what the name maps to ("" when nothing); for a link, where it points
    char entry[512];      ///< the port directory's entry in force, "" when none
    char directory[512];  ///< the port directory ("" on Windows)
    char group[64];       ///< COMM_PORT_ACCESS_DENIED: the group that may open the device, or ""
    char holder[64];      ///< COMM_PORT_HELD: the holding program's name, "" when not known
};

/// Fills @p reason for the port name; opens no device and sets no last error. FALSE only when
/// @p reason is null. Texts too long for their field are cut short.
COMMS_API BOOL QueryCommPortReasonA(const char* portName, COMMPORTREASON* reason);

}  // namespace commapi
