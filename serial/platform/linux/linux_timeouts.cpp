// Per-handle COMMTIMEOUTS; the transfers read them when they begin.

#include "platform/linux/linux_handles.h"

namespace commapi {

using namespace linux_detail;

// Copies the set under the port's mutex, so a concurrent SetCommTimeouts cannot leave the caller
// with a mix of old and new values.
BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (!timeouts) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::lock_guard lock(port->mutex);
    *timeouts = port->timeouts;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (!timeouts) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::lock_guard lock(port->mutex);
    // BeginTransfer copies the set under this same mutex, so a transfer already begun keeps its
    // old values.
    port->timeouts = *timeouts;
    return TRUE;
}

}  // namespace commapi
