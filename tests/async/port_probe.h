/*
 * Inherits the constructors of CComms, so a test can swap it in for a plain port in either mode.
 * The accessors read protected members directly and take no lock of their own.
 */
#pragma once
// A CComms that lets tests read the members the public interface does not show.

#include "comms.h"

class PortProbe : public CComms {
public:
    using CComms::CComms;

    int AsyncMode() const { return m_asyncMode; }
    unsigned long AsyncTimeOut() const { return m_asyncTimeOut; }
    commapi::HWND Window() const { return m_hwnd; }
    unsigned int RxcharId() const { return m_wmRxChar; }
    unsigned int OverloadId() const { return m_wmBufferOverload; }
    unsigned long StorageSize() const { return m_rxSize; }
    bool HasStorage() const { return m_rxBuffer != nullptr; }
    int LockReady() const { return m_csReady; }
    commapi::HANDLE ReadEvent() const { return m_ovRead.hEvent; }
    commapi::HANDLE WriteEvent() const { return m_ovWrite.hEvent; }
    // Enters the asynchronous write path directly, without going through the public Write.
    int CallWriteAsync(const unsigned char* data, unsigned long count) {
        return WriteAsync(data, count);
    }
};
