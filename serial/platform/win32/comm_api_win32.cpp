// On Windows the serial, lock and message calls are the platform's own; only the thread start
// and exit need a definition, since CComms wants them through the C runtime.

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

}  // namespace commapi
