// On Windows the serial, lock and message calls are the platform's own; only the thread start
// and exit need a definition, since CComms wants them through the C runtime, and the port
// look-up that Linux answers without opening.

#include "platform/comm_api.h"

#include <process.h>

namespace commapi {

std::uintptr_t BeginThread(ThreadProc proc, unsigned stackSize, void* arg) {
    const std::uintptr_t thread = ::_beginthread(proc, stackSize, arg);
    // The runtime reports failure as -1; callers treat 0 as "no thread".
    return thread == static_cast<std::uintptr_t>(-1) ? 0 : thread;
}

void EndThread() {
    ::_endthread();
}

DWORD GetPortsDirectoryA(char*, DWORD) {
    return 0;
}

DWORD QueryCommPortA(const char* portName) {
    HANDLE handle = ::CreateFileA(portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    ::CloseHandle(handle);
    return ERROR_SUCCESS;
}

}  // namespace commapi
