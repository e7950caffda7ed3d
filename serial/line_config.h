#pragma once
// The line configuration that every open and every baud-rate change writes: binary mode, no
// flow control, no character replacement, RTS and DTR held as the two control flags choose.

#include <cstdint>
#include <limits>

#include "platform/comm_api.h"

struct LineSettings {
    unsigned long baud;
    std::int32_t dataBits;
    std::int32_t parity;
    std::int32_t stopBits;
    std::int32_t rtsControl;
    std::int32_t dtrControl;
};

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
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = line.dtrControl ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = line.rtsControl ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = 0;
}
