#include "comms.h"

// Placeholder definitions; asynchronous mode is being built. Until then an asynchronous open
// fails cleanly.
int CComms::AsyncInit() { return CERR_THREAD; }
void CComms::CommThread(void*) {}
int CComms::ReadFromSys(unsigned char*, unsigned long, unsigned long* count) {
    *count = 0;
    return CERR_NONE;
}
int CComms::IsSecondThreadAlive() { return m_thread != 0 ? 1 : 0; }
int CComms::WriteAsync(const unsigned char*, unsigned long) { return CERR_WRITE; }
