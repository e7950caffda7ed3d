// Handle registry, CloseHandle and the thread's last error.

#include <cerrno>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include "platform/linux/linux_handles.h"
#include "platform/linux/linux_line.h"

namespace commapi {

namespace linux_detail {
namespace {

struct Registry {
    // Every call looks its handle up here, often from two threads at once (a caller and the
    // reader): lookups share the lock, so they never queue behind each other.
    std::shared_mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    // Values are never reused, so a stale handle cannot reach a newer object.
    std::uintptr_t next = 0x1000;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives every static destructor
    return *registry;
}

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

HANDLE Register(std::shared_ptr<Object> object) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const std::uintptr_t value = r.next;
    try {
        r.objects.emplace(value, std::move(object));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    r.next += 0x10;
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> Unregister(HANDLE handle) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == r.objects.end()) {
        return nullptr;
    }
    std::shared_ptr<Object> object = std::move(it->second);
    r.objects.erase(it);
    return object;
}

std::shared_ptr<Object> Find(HANDLE handle) {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    auto it = r.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == r.objects.end() ? nullptr : it->second;
}

std::shared_ptr<PortObject> FindPort(HANDLE handle) {
    std::shared_ptr<Object> object = Find(handle);
    if (!object || object->kind != Kind::Port) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto port = std::static_pointer_cast<PortObject>(object);
    // The line goes raw only once the handle is used, so an open that merely probes for the
    // port leaves a terminal that another program uses as it was.
    if (!port->lineReady.load(std::memory_order_acquire)) {
        std::call_once(port->linePrepared, [&port] {
            PrepareLine(port->fd);
            port->lineReady.store(true, std::memory_order_release);
        });
    }
    return port;
}

std::shared_ptr<EventObject> FindEvent(HANDLE handle) {
    std::shared_ptr<Object> object = Find(handle);
    if (!object || object->kind != Kind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<EventObject>(object);
}

BOOL Fail(DWORD error) {
    t_lastError = error;
    return FALSE;
}

DWORD ErrorFromErrno(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case EBUSY:
        case EWOULDBLOCK:
            return ERROR_SHARING_VIOLATION;
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
        case EISDIR:
            return ERROR_FILE_NOT_FOUND;
        case ENXIO:
        case ENODEV:
            // The device went away, e.g. a USB adapter that was pulled.
            return ERROR_BAD_COMMAND;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOTTY:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace linux_detail

using namespace linux_detail;

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

std::intptr_t GetPortWaitHandle(HANDLE handle) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    return port ? port->fd : -1;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<Object> object = Unregister(handle);
    if (!object) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (object->kind == Kind::Port) {
        // A call that still holds the record must not keep the device: it goes now.
        auto& port = static_cast<PortObject&>(*object);
        port.Shutdown();
        port.Release();
    }
    return TRUE;
}

}  // namespace commapi
