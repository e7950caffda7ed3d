#include "comms.h"

// Placeholder definitions; the receive ring is being built.
void CComms::Enqueue(const unsigned char*, unsigned long) {}
void CComms::ReadQueue(unsigned char*, unsigned long, unsigned long& count) { count = 0; }
int CComms::PeekChar(unsigned char*) { return CERR_NO_DATA; }
unsigned long CComms::BytesInReceiveBuffer() { return 0; }
int CComms::IsReceiveBufferEmpty() { return 1; }
void CComms::FlushReceiveBuffer() {}
int CComms::SetBufferSize(unsigned long size) {
    if (size == 0) {
        return CERR_BUFFER_SIZE;
    }
    delete[] m_rxBuffer;
    m_rxSize = size + 1;
    m_rxBuffer = new unsigned char[m_rxSize];
    m_rxHead = m_rxTail = m_rxPeek = m_rxBuffer;
    m_rxHasData = 0;
    return CERR_NONE;
}
void CComms::SetHWND(commapi::HWND window) { m_hwnd = window; }
void CComms::Set_WM_COMM_RXCHAR(unsigned int id) { m_wmRxChar = id; }
void CComms::Set_WM_COMM_BUFFER_OVERLOAD(unsigned int id) { m_wmBufferOverload = id; }
void CComms::SetAsyncTimeOut(unsigned long milliseconds) { m_asyncTimeOut = milliseconds; }
