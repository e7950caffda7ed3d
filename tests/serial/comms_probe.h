/*
 * Opens the inner state of CComms to tests and compares its settings and timeouts field by field.
 * The derived class adds no data and no behaviour; its using-declarations only make inherited
 * constructors and members public, so a probe is built and used like the class itself.
 */
#pragma once
// A CComms whose state tests may read.

#include "comms.h"

class CommsProbe : public CComms {
public:
    using CComms::CComms;
    using CComms::m_asyncMode;
    using CComms::m_asyncTimeOut;
    using CComms::m_commErrors;
    using CComms::m_cs;
    using CComms::m_csReady;
    using CComms::m_dtr;
    using CComms::m_dtrControl;
    using CComms::m_hComm;
    using CComms::m_hwnd;
    using CComms::m_modemStatus;
    using CComms::m_nBaud;
    using CComms::m_nParity;
    using CComms::m_nStopBits;
    using CComms::m_numRead;
    using CComms::m_numWritten;
    using CComms::m_ovRead;
    using CComms::m_ovWrite;
    using CComms::m_portOpen;
    using CComms::m_rts;
    using CComms::m_rtsControl;
    using CComms::m_rxBuffer;
    using CComms::m_rxSize;
    using CComms::m_thread;
    using CComms::m_threadRun;
    using CComms::m_timeouts;
    using CComms::m_wmRxChar;
};

// Test assertions on whole comm_settings values need this operator. A field added to the structure
// has to be added here too, or a difference in it goes unnoticed.
inline bool operator==(const comm_settings& a, const comm_settings& b) {
    return a.port == b.port && a.baud == b.baud && a.data_bits == b.data_bits &&
           a.parity == b.parity && a.stop_bits == b.stop_bits;
}

// The five numbers share one type, so swapped arguments still compile; keep the order interval,
// read multiplier, read constant, write multiplier, write constant.
inline bool SameTimeouts(const commapi::COMMTIMEOUTS& t, commapi::DWORD interval,
                         commapi::DWORD readMultiplier, commapi::DWORD readConstant,
                         commapi::DWORD writeMultiplier, commapi::DWORD writeConstant) {
    return t.ReadIntervalTimeout == interval && t.ReadTotalTimeoutMultiplier == readMultiplier &&
           t.ReadTotalTimeoutConstant == readConstant &&
           t.WriteTotalTimeoutMultiplier == writeMultiplier &&
           t.WriteTotalTimeoutConstant == writeConstant;
}
