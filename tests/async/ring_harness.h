#pragma once
// A CComms whose receive ring is active without an open port: asynchronous mode selected and
// the lock in place, as the asynchronous open leaves them.

#include <string>

#include "comms.h"

class RingHarness : public CComms {
public:
    explicit RingHarness(unsigned long capacity = 4096) : CComms(1) {
        commapi::InitializeCriticalSection(&m_cs);
        m_csReady = 1;
        SetBufferSize(capacity);
    }
    ~RingHarness() { Deinstall(); }

    void Store(const std::string& bytes) {
        Enqueue(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    // Takes up to max bytes through ReadQueue.
    std::string Take(unsigned long max) {
        std::string out(max, '\0');
        unsigned long count = 0;
        ReadQueue(reinterpret_cast<unsigned char*>(out.data()), max, count);
        out.resize(count);
        return out;
    }

    // What PeekChar gives next; empty for CERR_NO_DATA.
    std::string Peek() {
        unsigned char byte = 0;
        return PeekChar(&byte) == CERR_NONE ? std::string(1, static_cast<char>(byte))
                                            : std::string();
    }

    unsigned long StorageSize() const { return m_rxSize; }
    bool HasStorage() const { return m_rxBuffer != nullptr; }
};
