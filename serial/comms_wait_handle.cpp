// What a caller's own event loop waits on for received bytes.

#include "comms.h"

using namespace commapi;

std::intptr_t CComms::GetWaitHandle() {
    if (!m_portOpen) {
        return -1;
    }
    if (!m_asyncMode) {
        // Nobody else reads the device: it is ready exactly when a read would find bytes.
        return GetPortWaitHandle(m_hComm);
    }
    if (!m_csReady) {
        return -1;
    }
    // Made on the first request, so a port nobody watches pays nothing in the store path.
    EnterCriticalSection(&m_cs);
    if (m_rxReady == nullptr) {
        m_rxReady = CreateWaitableEventA();
        if (m_rxReady != nullptr && m_rxHasData) {
            SetEvent(m_rxReady);
        }
    }
    const HANDLE ready = m_rxReady;
    LeaveCriticalSection(&m_cs);
    return ready != nullptr ? GetEventWaitHandle(ready) : -1;
}
