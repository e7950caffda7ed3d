// The RTS and DTR output lines, the modem input lines and the line error flags.

#include "comms.h"

using namespace commapi;

namespace {

// What one line operation asks of the driver and reports when it fails.
struct LineChange {
    DWORD function;
    int failure;
    std::int32_t state;
};

constexpr LineChange kSetRts{SETRTS, CERR_SET_RTS, 1};
constexpr LineChange kClearRts{CLRRTS, CERR_CLEAR_RTS, 0};
constexpr LineChange kSetDtr{SETDTR, CERR_SET_DTR, 1};
constexpr LineChange kClearDtr{CLRDTR, CERR_CLEAR_DTR, 0};

// Asks the driver for one line change and records it only when the driver made it.
int ChangeLine(HANDLE handle, const LineChange& change, std::int32_t& flag) {
    if (!EscapeCommFunction(handle, change.function)) {
        return change.failure;
    }
    flag = change.state;
    return CERR_NONE;
}

int Bit(unsigned long value, DWORD bit) {
    return (value & bit) != 0 ? 1 : 0;
}

}  // namespace

// Each line operation first opens a closed port, as Write does.

// Under RTS/CTS flow control RTS is the driver's: a change by hand would fight the handshake.

int CComms::SetRTS() {
    if (OpenOnDemand() != CERR_NONE) {
        return CERR_NOT_OPEN;
    }
    if (m_flowControl == COMMS_FLOW_RTS_CTS) {
        return kSetRts.failure;
    }
    return ChangeLine(m_hComm, kSetRts, m_rts);
}

int CComms::ResetRTS() {
    if (OpenOnDemand() != CERR_NONE) {
        return CERR_NOT_OPEN;
    }
    if (m_flowControl == COMMS_FLOW_RTS_CTS) {
        return kClearRts.failure;
    }
    return ChangeLine(m_hComm, kClearRts, m_rts);
}

int CComms::SetDTR() {
    if (OpenOnDemand() != CERR_NONE) {
        return CERR_NOT_OPEN;
    }
    return ChangeLine(m_hComm, kSetDtr, m_dtr);
}

int CComms::ResetDTR() {
    if (OpenOnDemand() != CERR_NONE) {
        return CERR_NOT_OPEN;
    }
    return ChangeLine(m_hComm, kClearDtr, m_dtr);
}

int CComms::RtsOn() {
    return SetRTS();
}

int CComms::RtsOff() {
    return ResetRTS();
}

int CComms::DtrOn() {
    return SetDTR();
}

int CComms::DtrOff() {
    return ResetDTR();
}

int CComms::GetRTS() const {
    return m_rts;
}

int CComms::GetDTR() const {
    return m_dtr;
}

int CComms::GetModemStatus() {
    if (!m_portOpen) {
        return CERR_NOT_OPEN;
    }
    DWORD status = 0;
    if (!GetCommModemStatus(m_hComm, &status)) {
        return CERR_MODEM_STATUS;
    }
    m_modemStatus = status;
    return CERR_NONE;
}

int CComms::IsCts() {
    return Bit(m_modemStatus, MS_CTS_ON);
}

int CComms::IsDsr() {
    return Bit(m_modemStatus, MS_DSR_ON);
}

int CComms::IsRing() {
    return Bit(m_modemStatus, MS_RING_ON);
}

int CComms::IsDcd() {
    return Bit(m_modemStatus, MS_RLSD_ON);
}

int CComms::GetErrors() {
    if (!m_portOpen) {
        return CERR_NOT_OPEN;
    }
    DWORD errors = 0;
    if (!ClearCommError(m_hComm, &errors, nullptr)) {
        return CERR_CLEAR_ERROR;
    }
    m_commErrors = errors;
    return CERR_NONE;
}

int CComms::IsInputOverrun() {
    return Bit(m_commErrors, CE_RXOVER);
}

int CComms::IsOverrunError() {
    return Bit(m_commErrors, CE_OVERRUN);
}

int CComms::IsParityError() {
    return Bit(m_commErrors, CE_RXPARITY);
}

int CComms::IsFrameError() {
    return Bit(m_commErrors, CE_FRAME);
}

int CComms::IsBreak() {
    return Bit(m_commErrors, CE_BREAK);
}
