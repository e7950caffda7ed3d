#pragma once
// The line configuration that every open and every baud-rate change writes: binary mode, no
// character replacement, flow control as the stored mode chooses, and RTS and DTR held as the
// two control flags choose (RTS is the driver's under RTS/CTS flow control).

#include <cstdint>
#include <limits>

#include "comms.h"
#include "platform/comm_api.h"

struct LineSettings {
    unsigned long baud;
    std::int32_t dataBits;
    std::int32_t parity;
    std::int32_t stopBits;
    std::int32_t rtsControl;
    std::int32_t dtrControl;
    std::int32_t flowControl;  // COMMS_FLOW_*
};

// Sets the flow control fields and RTS, which the handshake takes over from the control flag.
inline void ApplyFlowControl(commapi::DCB& dcb, std::int32_t flowControl, std::int32_t rtsControl) {
    using namespace commapi;
    const bool hardware = flowControl == COMMS_FLOW_RTS_CTS;
    const bool software = flowControl == COMMS_FLOW_XON_XOFF;
    dcb.fOutxCtsFlow = hardware ? 1 : 0;
    if (hardware) {
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else {
        dcb.fRtsControl = rtsControl ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    dcb.fOutX = software ? 1 : 0;
    dcb.fInX = software ? 1 : 0;
    dcb.fTXContinueOnXoff = 1;
    if (software) {
        // Stop the sender with a quarter of the 4096-byte input queue still free, and let it
        // go on once no more than a quarter is in use.
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.XonLim = 1024;
        dcb.XoffLim = 1024;
    }
}

// Sets the fields the rule owns and leaves the rest of dcb as read; fParity and DCBlength are
// the caller's, since the synchronous and asynchronous opens differ there.
inline void ApplyLineSettings(commapi::DCB& dcb, const LineSettings& line) {
    using namespace commapi;
    // A rate beyond the record's range saturates, so the driver refuses it instead of running
    // the line at a truncated rate.
    constexpr unsigned long maxRate = std::numeric_limits<DWORD>::max();
    dcb.BaudRate = static_cast<DWORD>(line.baud > maxRate ? maxRate : line.baud);
    dcb.ByteSize = static_cast<BYTE>(line.dataBits & 0xFF);
    dcb.Parity = static_cast<BYTE>(line.parity & 0xFF);
    dcb.StopBits = static_cast<BYTE>(line.stopBits & 0xFF);
    dcb.fBinary = 1;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = line.dtrControl ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    ApplyFlowControl(dcb, line.flowControl, line.rtsControl);
    dcb.fAbortOnError = 0;
}
