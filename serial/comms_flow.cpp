// Flow control as a setting of the object, kept by every open and reconfiguration.

#include "comms.h"
#include "line_config.h"

using namespace commapi;

int CComms::SetFlowControl(int mode) {
    if (mode != COMMS_FLOW_NONE && mode != COMMS_FLOW_RTS_CTS && mode != COMMS_FLOW_XON_XOFF) {
        return CERR_FLOW_CONTROL;
    }
    if (!m_portOpen) {
        m_flowControl = mode;
        return CERR_NONE;
    }
    // Only the flow fields change: the rest of the line stays as it is now.
    DCB dcb{};
    if (!GetCommState(m_hComm, &dcb)) {
        return CERR_FLOW_CONTROL;
    }
    ApplyFlowControl(dcb, mode, m_rtsControl);
    if (!SetCommState(m_hComm, &dcb)) {
        return CERR_FLOW_CONTROL;
    }
    m_flowControl = mode;
    return CERR_NONE;
}

int CComms::GetFlowControl() const {
    return m_flowControl;
}
