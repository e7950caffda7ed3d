// On Windows the serial, lock and message calls are the platform's own; only the thread start
// and exit need a definition, since CComms wants them through the C runtime, the port
// look-ups that Linux answers without opening, and the handles an event loop waits on.

#include "platform/comm_api.h"

#include <process.h>

#include <cstdio>
#include <cstring>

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

namespace {

// "COM5" from "COM5" or "\\.\COM5", for QueryDosDeviceA, which takes no device prefix.
const char* DosName(const char* portName) {
    return std::strncmp(portName, "\\\\.\\", 4) == 0 ? portName + 4 : portName;
}

bool IsPortName(const char* name) {
    if (std::strncmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') {
        return false;
    }
    int number = 0;
    const char* digit = name + 3;
    for (; *digit >= '0' && *digit <= '9' && digit - name < 6; ++digit) {
        number = number * 10 + (*digit - '0');
    }
    return *digit == '\0' && number <= 255;
}

}  // namespace

// Windows tells no more without opening the port, and an open would raise DTR: only whether
// the name is mapped is looked at.
BOOL QueryCommPortReasonA(const char* portName, COMMPORTREASON* reason) {
    if (!reason) {
        return FALSE;
    }
    const DWORD saved = ::GetLastError();
    *reason = COMMPORTREASON{};
    if (!portName || !IsPortName(DosName(portName))) {
        reason->reason = COMM_PORT_BAD_NAME;
        reason->error = ERROR_FILE_NOT_FOUND;
        return TRUE;
    }
    char target[1024] = {};
    if (::QueryDosDeviceA(DosName(portName), target, sizeof target) == 0) {
        reason->reason = COMM_PORT_UNMAPPED;
        reason->error = ERROR_FILE_NOT_FOUND;
    } else {
        reason->reason = COMM_PORT_UNKNOWN;
        std::snprintf(reason->device, sizeof reason->device, "%s", target);
    }
    ::SetLastError(saved);
    return TRUE;
}

HANDLE CreateWaitableEventA() {
    return ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

std::intptr_t GetEventWaitHandle(HANDLE event) {
    if (event == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(event);
}

std::intptr_t GetPortWaitHandle(HANDLE) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
}

}  // namespace commapi
