#pragma once
// The serial, thread, lock and message calls that CComms makes, under their Win32 names, in
// namespace commapi. On Windows they are the real API; elsewhere this library implements them.
//
// Code that uses the layer says `using namespace commapi;` in its .cpp files and names constants
// unqualified: on Windows they are the platform's macros, elsewhere the constants below.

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

}  // namespace commapi

#else  // our own implementation

namespace commapi {

using BOOL = int;
using BYTE = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using HANDLE = void*;

// A window that takes notifications. A program implements it (for example by posting an event
// to its GUI thread) and passes its address where the API takes a window handle.
// PostCommMessage is called on the serial library's reader thread and must not block.
class MessageTarget {
public:
    virtual void PostCommMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept = 0;

protected:
    ~MessageTarget() = default;
};
using HWND = MessageTarget*;

struct DCB {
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
};
static_assert(sizeof(DCB) == 28, "DCB keeps its platform size");

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};

struct OVERLAPPED {
    std::uintptr_t Internal;      // status of the transfer
    std::uintptr_t InternalHigh;  // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

// Opaque storage for a recursive lock.
struct CRITICAL_SECTION {
    alignas(16) unsigned char opaque[64];
};

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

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

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

constexpr DWORD EV_RXCHAR = 0x0001;

constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;

constexpr DWORD MS_CTS_ON = 0x0010;
constexpr DWORD MS_DSR_ON = 0x0020;
constexpr DWORD MS_RING_ON = 0x0040;
constexpr DWORD MS_RLSD_ON = 0x0080;

constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;

constexpr UINT WM_USER = 0x0400;

// Ports are named "COM<n>" or "\\.\COM<n>" (n 1 to 255); nothing else opens.
COMMS_API HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                             void* securityAttributes, DWORD creationDisposition,
                             DWORD flagsAndAttributes, HANDLE templateFile);
COMMS_API BOOL CloseHandle(HANDLE handle);
COMMS_API DWORD GetLastError();
COMMS_API void SetLastError(DWORD error);
// For "COM<n>": the device path the name maps to, as one string with a second terminator.
// Returns the characters stored, 0 when the name maps to nothing or the buffer is too small.
COMMS_API DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD max);
// The port directory in force: $COMMS_PORTS_DIR, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/comms/ports. Returns the characters stored without the
// terminator, 0 when no directory can be named or the buffer is too small.
COMMS_API DWORD GetPortsDirectoryA(char* buffer, DWORD size);
// What CreateFileA would make of the port name now, found without opening the device (an open
// raises DTR and RTS, which resets boards wired to reset on DTR): ERROR_SUCCESS when it would
// open, ERROR_SHARING_VIOLATION when its lock is held, ERROR_ACCESS_DENIED when this process
// may not open it, otherwise the error that marks it missing (ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ...). A device must be a tty bound to a driver's device in sysfs, or a
// pseudo-terminal slave; the lock is looked up in /proc/locks. Sets no last error.
COMMS_API DWORD QueryCommPortA(const char* portName);

COMMS_API BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue);
COMMS_API BOOL GetCommState(HANDLE handle, DCB* dcb);
COMMS_API BOOL SetCommState(HANDLE handle, DCB* dcb);
COMMS_API BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts);
COMMS_API BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts);
COMMS_API BOOL PurgeComm(HANDLE handle, DWORD flags);

COMMS_API BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read,
                        OVERLAPPED* overlapped);
COMMS_API BOOL WriteFile(HANDLE handle, const void* data, DWORD count, DWORD* written,
                         OVERLAPPED* overlapped);
COMMS_API BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred,
                                   BOOL wait);
COMMS_API HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState,
                              const char* name);
// Events also work as plain events here; on Windows these are the platform's own.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
COMMS_API BOOL SetEvent(HANDLE event);
COMMS_API BOOL ResetEvent(HANDLE event);
COMMS_API DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);

COMMS_API BOOL SetCommMask(HANDLE handle, DWORD mask);
COMMS_API BOOL WaitCommEvent(HANDLE handle, DWORD* mask, OVERLAPPED* overlapped);
COMMS_API BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status);
COMMS_API BOOL EscapeCommFunction(HANDLE handle, DWORD function);
COMMS_API BOOL GetCommModemStatus(HANDLE handle, DWORD* status);

COMMS_API void Sleep(DWORD milliseconds);
COMMS_API void InitializeCriticalSection(CRITICAL_SECTION* cs);
COMMS_API void EnterCriticalSection(CRITICAL_SECTION* cs);
COMMS_API void LeaveCriticalSection(CRITICAL_SECTION* cs);
COMMS_API void DeleteCriticalSection(CRITICAL_SECTION* cs);

// Hands the message to the target; never blocks. FALSE for a null target.
COMMS_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

using ThreadProc = void (*)(void*);

// Starts a detached thread; a requested stack below the platform minimum is raised to it.
// Returns 0 when the thread could not be started.
COMMS_API std::uintptr_t BeginThread(ThreadProc proc, unsigned stackSize, void* arg);
// Ends the calling thread started by BeginThread.
[[noreturn]] COMMS_API void EndThread();

}  // namespace commapi

#endif
