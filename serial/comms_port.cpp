#include <cstdio>
#include <limits>

#include "comms.h"
#include "line_config.h"
#include "port_query.h"

using namespace commapi;

namespace {

constexpr DWORD kQueueSize = 4096;
constexpr int kMaxPorts = comms_detail::kMaxPortNumber;

// Transfers are limited to what one platform call can carry; a larger request shows up as a
// partial result instead of a silently truncated count.
DWORD ClampCount(unsigned long count) {
    constexpr unsigned long maxCount = std::numeric_limits<DWORD>::max();
    return static_cast<DWORD>(count > maxCount ? maxCount : count);
}

}  // namespace

CComms::~CComms() {
    // A supplied handle stays open for its owner. Once it is closed or handed on, any port the
    // object opens is its own, and an asynchronous one has a reader thread that must be stopped
    // before the object goes away.
    if (!m_holdsSupplied || m_asyncMode) {
        Deinstall();
    }
    delete[] m_rxBuffer;
    m_rxBuffer = nullptr;
}

int CComms::Initialize() {
    return m_portOpen ? CERR_ALREADY_OPEN : OpenInMode();
}

int CComms::OpenInMode() {
    const int result = m_asyncMode ? AsyncInit() : Init();
    if (result != CERR_NONE) {
        Deinstall();
    }
    return result;
}

int CComms::OpenOnDemand() {
    if (m_portOpen) {
        return CERR_NONE;
    }
    return OpenInMode() == CERR_NONE ? CERR_NONE : CERR_NOT_OPEN;
}

int CComms::InitializePort() {
    return Initialize();
}

int CComms::Init() {
    char path[32];
    CurrPortName(path, sizeof path);
    m_hComm =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_hComm == INVALID_HANDLE_VALUE) {
        return CERR_OPEN;
    }
    m_portOpen = 1;
    if (!SetupComm(m_hComm, kQueueSize, kQueueSize)) {
        return CERR_SET_STATE;
    }
    // Fixed time-outs: a port opened synchronously always starts from the same values.
    COMMTIMEOUTS timeouts{1000, 1000, 0, 1000, 0};
    if (!SetCommTimeouts(m_hComm, &timeouts)) {
        return CERR_TIMEOUTS;
    }
    DCB dcb{};
    if (!GetCommState(m_hComm, &dcb)) {
        return CERR_GET_STATE;
    }
    ApplyLineSettings(dcb, LineSettings{m_nBaud, m_nDataBits, m_nParity, m_nStopBits, m_rtsControl,
                                        m_dtrControl, m_flowControl});
    if (!SetCommState(m_hComm, &dcb)) {
        return CERR_SET_STATE;
    }
    return CERR_NONE;
}

int CComms::ChangeBaudRate(unsigned long baud) {
    DCB dcb{};
    if (!GetCommState(m_hComm, &dcb)) {
        return CERR_GET_STATE;
    }
    m_nBaud = baud;
    ApplyLineSettings(dcb, LineSettings{m_nBaud, m_nDataBits, m_nParity, m_nStopBits, m_rtsControl,
                                        m_dtrControl, m_flowControl});
    if (!SetCommState(m_hComm, &dcb)) {
        return CERR_SET_STATE;
    }
    return CERR_NONE;
}

int CComms::SetTimeOut() {
    return SetCommTimeouts(m_hComm, &m_timeouts) ? CERR_NONE : CERR_TIMEOUTS;
}

int CComms::SetTimeOut(COMMTIMEOUTS* timeouts) {
    if (timeouts == nullptr) {
        return CERR_TIMEOUTS;
    }
    m_timeouts.ReadIntervalTimeout = timeouts->ReadIntervalTimeout;
    m_timeouts.ReadTotalTimeoutMultiplier = timeouts->ReadTotalTimeoutMultiplier;
    m_timeouts.ReadTotalTimeoutConstant = timeouts->ReadTotalTimeoutConstant;
    m_timeouts.WriteTotalTimeoutMultiplier = timeouts->WriteTotalTimeoutMultiplier;
    m_timeouts.WriteTotalTimeoutConstant = timeouts->WriteTotalTimeoutConstant;
    return SetTimeOut();
}

int CComms::SetTimeOut(unsigned long multiplier) {
    m_timeouts.ReadTotalTimeoutMultiplier = ClampCount(multiplier);
    m_timeouts.WriteTotalTimeoutMultiplier = ClampCount(multiplier);
    return SetTimeOut();
}

int CComms::GetTimeOut(COMMTIMEOUTS* timeouts) {
    if (timeouts == nullptr) {
        return CERR_TIMEOUTS;
    }
    const BOOL read = GetCommTimeouts(m_hComm, timeouts);
    m_timeouts.ReadIntervalTimeout = timeouts->ReadIntervalTimeout;
    m_timeouts.ReadTotalTimeoutMultiplier = timeouts->ReadTotalTimeoutMultiplier;
    m_timeouts.ReadTotalTimeoutConstant = timeouts->ReadTotalTimeoutConstant;
    m_timeouts.WriteTotalTimeoutMultiplier = timeouts->WriteTotalTimeoutMultiplier;
    m_timeouts.WriteTotalTimeoutConstant = timeouts->WriteTotalTimeoutConstant;
    return read ? CERR_NONE : CERR_TIMEOUTS;
}

int CComms::Read(unsigned char* buffer, unsigned long count) {
    if (!m_portOpen) {
        return CERR_NOT_OPEN;
    }
    m_numRead = 0;
    // Without a destination nothing can be read, in either mode.
    if (buffer == nullptr && count > 0) {
        return CERR_READ;
    }
    if (m_asyncMode) {
        ReadQueue(buffer, count, m_numRead);
        return CERR_NONE;
    }
    DWORD read = 0;
    const BOOL ok = ReadFile(m_hComm, buffer, ClampCount(count), &read, nullptr);
    m_numRead = read;
    if (!ok) {
        return CERR_READ;
    }
    if (m_numRead == count) {
        return CERR_NONE;
    }
    return m_numRead == 0 ? CERR_READ_NONE : CERR_READ_PARTIAL;
}

int CComms::Read(unsigned char* buffer, unsigned long count, unsigned long& read) {
    const int result = Read(buffer, count);
    read = m_numRead;
    return result;
}

int CComms::Write(unsigned char* data, unsigned long count, unsigned long& written) {
    const int result = Write(static_cast<const unsigned char*>(data), count);
    written = m_numWritten;
    return result;
}

int CComms::Write(const unsigned char* data, unsigned long count) {
    if (OpenOnDemand() != CERR_NONE) {
        return CERR_NOT_OPEN;
    }
    m_numWritten = 0;
    // Refused here rather than left to the platform call, so no mode reads through a null.
    if (data == nullptr && count > 0) {
        return CERR_WRITE;
    }
    if (m_asyncMode) {
        return WriteAsync(data, count);
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(m_hComm, data, ClampCount(count), &written, nullptr);
    m_numWritten = written;
    if (!ok) {
        return CERR_WRITE;
    }
    if (m_numWritten == count) {
        return CERR_NONE;
    }
    return m_numWritten == 0 ? CERR_WRITE_NONE : CERR_WRITE_PARTIAL;
}

int CComms::PurgeRcvBuffer() {
    if (!m_portOpen) {
        return CERR_NOT_OPEN;
    }
    return PurgeComm(m_hComm, PURGE_RXABORT | PURGE_RXCLEAR) ? CERR_NONE : CERR_PURGE;
}

int CComms::PurgeTransmitBuffer() {
    if (!m_portOpen) {
        return CERR_NOT_OPEN;
    }
    return PurgeComm(m_hComm, PURGE_TXABORT | PURGE_TXCLEAR) ? CERR_NONE : CERR_PURGE;
}

int CComms::Deinstall() {
    int result = CERR_NONE;
    if (m_portOpen) {
        m_threadRun = 0;
        if (m_asyncMode) {
            // Wakes the reader's pending event wait; it clears m_thread as its last act. A read
            // the reader began for bytes that a purge took away meanwhile would wait for bytes
            // that never come, so pending reads are aborted too, again at every look, since the
            // reader may begin one just after an abort.
            // A reader held back by a full ring waits for room instead: it is woken at every
            // look as well, for the same reason.
            SetCommMask(m_hComm, 0);
            while (m_thread != 0) {
                PurgeComm(m_hComm, PURGE_RXABORT);
                if (const HANDLE room = m_rxRoom.load()) {
                    SetEvent(room);
                }
                Sleep(1);
            }
            m_asyncMode = 0;
            m_numRead = 0;
            m_asyncTimeOut = 0;
        }
        PurgeRcvBuffer();
        PurgeTransmitBuffer();
        CloseHandle(m_hComm);
        m_portOpen = 0;
        m_hComm = INVALID_HANDLE_VALUE;
        m_holdsSupplied = 0;
    } else {
        result = CERR_NOT_OPEN;
    }
    if (m_csReady) {
        DeleteCriticalSection(&m_cs);
        m_csReady = 0;
    }
    if (m_ovRead.hEvent != nullptr) {
        CloseHandle(m_ovRead.hEvent);
        m_ovRead.hEvent = nullptr;
    }
    if (m_ovWrite.hEvent != nullptr) {
        CloseHandle(m_ovWrite.hEvent);
        m_ovWrite.hEvent = nullptr;
    }
    if (m_rxArrived != nullptr) {
        CloseHandle(m_rxArrived);
        m_rxArrived = nullptr;
    }
    if (m_rxReady != nullptr) {
        // Ends a wait in progress in the caller's event loop before the handle goes.
        SetEvent(m_rxReady);
        CloseHandle(m_rxReady);
        m_rxReady = nullptr;
    }
    m_rxWaiters = 0;
    if (const HANDLE room = m_rxRoom.exchange(nullptr)) {
        CloseHandle(room);
    }
    m_roomWaiters = 0;
    m_numWritten = 0;
    m_numRead = 0;
    m_hwnd = nullptr;
    delete[] m_rxBuffer;
    m_rxBuffer = nullptr;
    m_rxPeek = nullptr;
    m_rxHead = nullptr;
    m_rxTail = nullptr;
    m_rxHasData = 0;
    m_thread = 0;
    m_rtsControl = 0;
    m_dtrControl = 1;
    return result;
}

int CComms::UnInitializePort() {
    return Deinstall();
}

void CComms::Detach() {
    if (m_asyncMode) {
        return;
    }
    m_portOpen = 0;
    m_hComm = INVALID_HANDLE_VALUE;
    m_holdsSupplied = 0;
}

int CComms::IsInitialized() {
    return m_portOpen;
}

int CComms::IsPortAvailable() {
    return m_portOpen;
}

void* CComms::GetHandle() const {
    return m_hComm;
}

unsigned long CComms::GetNumRead() {
    return m_numRead;
}

unsigned long CComms::GetNumWritten() {
    return m_numWritten;
}

int CComms::SetAsyncMode() {
    if (m_portOpen) {
        return CERR_ALREADY_OPEN;
    }
    m_asyncMode = 1;
    return CERR_NONE;
}

void CComms::RtsControlEnable(int enable) {
    m_rtsControl = enable;
}

void CComms::DtrControlEnable(int enable) {
    m_dtrControl = enable;
}

int CComms::ListCommPorts(int* ports, int capacity) {
    if (ports == nullptr || capacity < 2) {
        return 0;
    }
    int found = 0;
    for (int n = 1; n <= kMaxPorts && found < capacity - 1; ++n) {
        // Asked without opening where the platform can: an open toggles DTR and RTS.
        if (comms_detail::QueryPortState(n) != comms_detail::PortState::Missing) {
            ports[found++] = n;
        }
    }
    ports[found] = 0;
    return found;
}
