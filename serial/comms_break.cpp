// Break: the transmit line held in the space state for longer than a character.

#include "comms.h"

using namespace commapi;

namespace {

// What tcsendbreak sends on Linux when asked for no particular length.
constexpr unsigned long kStandardBreakMs = 250;
// Sleep takes a DWORD, and INFINITE would never wake.
constexpr unsigned long kLongestBreakMs = INFINITE - 1;

}  // namespace

int CComms::SetBreak() {
    if (!m_portOpen) {
        return CERR_NOT_OPEN;
    }
    return SetCommBreak(m_hComm) ? CERR_NONE : CERR_SET_BREAK;
}

int CComms::ClearBreak() {
    if (!m_portOpen) {
        return CERR_NOT_OPEN;
    }
    return ClearCommBreak(m_hComm) ? CERR_NONE : CERR_CLEAR_BREAK;
}

int CComms::SendBreak(unsigned long milliseconds) {
    const int set = SetBreak();
    if (set != CERR_NONE) {
        return set;
    }
    const unsigned long hold = milliseconds == 0 ? kStandardBreakMs : milliseconds;
    Sleep(static_cast<DWORD>(hold < kLongestBreakMs ? hold : kLongestBreakMs));
    return ClearBreak();
}
