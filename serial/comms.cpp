/*
 * Sets up the port object's starting state and turns mode strings, port indexes and settings
 * records into one stored set of line settings. The constructors run CommsSetup first and lay
 * their own choices over its defaults. The mode-string form, the index form and SetBaud copy the
 * current settings with GetCommPort, edit the copy and pass it to the record form of SetCommPort,
 * which stores it and opens a closed port. CurrPort(int) differs: it closes the old port and
 * leaves opening to a later call.
 */
#include "comms.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace commapi;

namespace {

// Folds ASCII letters only, so key matching does not depend on the locale and other characters
// pass through unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSpace(char c) {
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number as the C conversions do (leading white space, optional sign, digits up
// to the first non-digit). False when there are no digits or the value leaves [low, high].
bool ReadNumber(const char* text, long long low, long long high, long long& value) {
    while (IsSpace(*text)) {
        ++text;
    }
    const char* digits = text;
    if (*digits == '+' || *digits == '-') {
        ++digits;
    }
    // strtoll gives 0 both for "0" and for text without digits, so a digit has to be found first.
    if (!IsDigit(*digits)) {
        return false;
    }
    // strtoll sets errno on overflow but never clears it; a stale ERANGE would make a good number
    // fail.
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(text, &end, 10);
    if (errno == ERANGE || read < low || read > high) {
        return false;
    }
    value = read;
    return true;
}

// The text a port index stands for: display name or device path, "UNKNOWN" for no port.
void FormatPortName(char (&text)[32], std::int32_t port, bool devicePath) {
    if (port < 0) {
        std::snprintf(text, sizeof text, "UNKNOWN");
    } else {
        // Widening before adding 1 keeps index 2147483647 from overflowing. The longest text is
        // then 7 characters of prefix and 10 digits, well within 32.
        std::snprintf(text, sizeof text, devicePath ? "\\\\.\\COM%lld" : "COM%lld",
                      static_cast<long long>(port) + 1);
    }
}

}  // namespace

CComms::CComms() {
    CommsSetup();
}

CComms::CComms(void* handle, comm_settings* settings) {
    CommsSetup();
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        m_hComm = handle;
        m_portOpen = 1;
        m_attached = 1;
        m_holdsSupplied = 1;
    }
    // With a supplied handle m_portOpen is already 1, so this only stores the settings; without
    // one it opens the port.
    SetCommPort(settings);
}

CComms::CComms(int async) {
    CommsSetup();
    // Has to follow CommsSetup, which sets the mode back to 0.
    m_asyncMode = async != 0 ? 1 : 0;
}

void CComms::CommsSetup() {
    m_attached = 0;
    m_hComm = INVALID_HANDLE_VALUE;
    m_nPort = 0;
    m_nBaud = 19200;
    m_nDataBits = 8;
    m_nParity = 0;
    m_nStopBits = 0;
    // Interval, read multiplier, read constant, write multiplier, write constant.
    m_timeouts = COMMTIMEOUTS{1000, 1000, 0, 1000, 0};
    m_modemStatus = 0;
    m_commErrors = 0;
    m_numWritten = 0;
    m_numRead = 0;
    Gen_crc_32_table();
    m_csReady = 0;
    m_portOpen = 0;
    m_asyncMode = 0;
    // The ring fields get defined values before SetBufferSize runs below, so it never meets an
    // indeterminate pointer.
    m_rxBuffer = nullptr;
    m_rxHead = nullptr;
    m_rxTail = nullptr;
    m_rxPeek = nullptr;
    m_rxSize = 0;
    m_rxHasData = 0;
    m_thread = 0;
    m_ovRead = OVERLAPPED{};
    m_ovWrite = OVERLAPPED{};
    m_threadRun = 0;
    m_rts = 0;
    m_dtr = 0;
    m_asyncTimeOut = 0;
    m_hwnd = nullptr;
    m_wmBufferOverload = WM_COMM_BUFFER_OVERLOAD;
    m_wmRxChar = WM_COMM_RXCHAR;
    m_rtsControl = 0;
    m_dtrControl = 1;
    m_holdsSupplied = 0;
    m_ringBytesLost = 0;
    m_rxArrived = nullptr;
    m_rxWaiters = 0;
    m_flowControl = COMMS_FLOW_NONE;
    m_rxReady = nullptr;
    m_backPressure = 0;
    m_rxRoom = nullptr;
    m_roomWaiters = 0;
    // A failed allocation leaves the ring without storage; the object still works.
    SetBufferSize(4096);
}

// Tries the key at successive positions, ignoring case, and returns the place just after the
// match, where the value starts: "BAUD=" in "COM5: baud=9600" yields a pointer to "9600".
char* CComms::findString(char* text, char* key) {
    if (text == nullptr || key == nullptr) {
        return nullptr;
    }
    for (char* start = text; *start != '\0'; ++start) {
        const char* k = key;
        char* t = start;
        while (*k != '\0' && *t != '\0' && Upper(*k) == Upper(*t)) {
            ++k;
            ++t;
        }
        if (*k == '\0') {
            return t;
        }
    }
    return nullptr;
}

int CComms::SetCommPort(char* mode) {
    if (mode == nullptr) {
        return CERR_NONE;
    }
    comm_settings settings;
    // Parsing edits this local copy, so an early return for bad parity or stop bits leaves the
    // object's settings untouched.
    GetCommPort(&settings);

    // "PARITY=" with its terminator fills all 8 bytes; a longer key needs a larger array.
    char key[8];
    long long value = 0;
    std::strcpy(key, "COM");
    if (const char* at = findString(mode, key)) {
        // No digits (or a number beyond any port) gives index -1, which names no port.
        const bool read = ReadNumber(at, INT_MIN + 1LL, INT_MAX, value);
        // "COM5" gives index 4. The lower bound of INT_MIN + 1 above leaves room for the
        // subtraction.
        settings.port = static_cast<std::int32_t>((read ? value : 0) - 1);
    }
    std::strcpy(key, "BAUD=");
    if (const char* at = findString(mode, key)) {
        if (ReadNumber(at, 0, 0xFFFFFFFFLL, value)) {
            settings.baud = static_cast<unsigned long>(value);
        }
    }
    std::strcpy(key, "DATA=");
    if (const char* at = findString(mode, key)) {
        if (ReadNumber(at, INT_MIN, INT_MAX, value)) {
            settings.data_bits = static_cast<std::int32_t>(value);
        }
    }
    std::strcpy(key, "PARITY=");
    if (const char* at = findString(mode, key)) {
        switch (*at) {
            case 'E':
            case 'e':
                settings.parity = EVENPARITY;
                break;
            case 'M':
            case 'm':
                settings.parity = MARKPARITY;
                break;
            case 'N':
            case 'n':
                settings.parity = NOPARITY;
                break;
            case 'O':
            case 'o':
                settings.parity = ODDPARITY;
                break;
            case 'S':
            case 's':
                settings.parity = SPACEPARITY;
                break;
            default:
                return CERR_BAD_PARITY;
        }
    }
    std::strcpy(key, "STOP=");
    if (const char* at = findString(mode, key)) {
        // The checks read at[1] and at[2] only after the earlier characters matched, so a string
        // ending right after "STOP=" is not read past its terminator.
        if (at[0] == '1' && (at[1] == '\0' || at[1] == ' ')) {
            settings.stop_bits = ONESTOPBIT;
        } else if (at[0] == '1' && at[1] == '.' && at[2] == '5') {
            settings.stop_bits = ONE5STOPBITS;
        } else if (at[0] == '2') {
            settings.stop_bits = TWOSTOPBITS;
        } else {
            return CERR_BAD_STOP_BITS;
        }
    }
    return SetCommPort(&settings);
}

// The other settings forms end here. The members are stored before the open because OpenInMode
// takes no arguments, and they stay stored if it fails.
int CComms::SetCommPort(const comm_settings* settings) {
    if (settings == nullptr) {
        return CERR_NONE;
    }
    m_nPort = settings->port;
    m_nBaud = settings->baud;
    m_nDataBits = settings->data_bits;
    m_nParity = settings->parity >= 1 && settings->parity <= 4 ? settings->parity : 0;
    m_nStopBits = settings->stop_bits == 1 || settings->stop_bits == 2 ? settings->stop_bits : 0;
    return m_portOpen ? CERR_NONE : OpenInMode();
}

int CComms::SetCommPort(int port) {
    comm_settings settings;
    GetCommPort(&settings);
    settings.port = port;
    return SetCommPort(&settings);
}

void CComms::GetCommPort(comm_settings* settings) {
    if (settings == nullptr) {
        return;
    }
    settings->port = m_nPort;
    settings->baud = m_nBaud;
    settings->data_bits = m_nDataBits;
    // Derived classes can write these protected members directly, so the codes are filtered again
    // on the way out.
    settings->parity = m_nParity >= 1 && m_nParity <= 4 ? m_nParity : 0;
    settings->stop_bits = m_nStopBits == 1 || m_nStopBits == 2 ? m_nStopBits : 0;
}

void CComms::SetBaud(unsigned long baud) {
    comm_settings settings;
    GetCommPort(&settings);
    settings.baud = baud;
    SetCommPort(&settings);
}

void CComms::CurrPort(int port) {
    if (port != m_nPort) {
        // The old port is closed while m_nPort still names it, and only then is the index
        // replaced.
        Deinstall();
        m_nPort = port;
    }
}

int CComms::CurrPort() {
    return m_nPort;
}

const char* CComms::CurrPortName() {
    // One buffer for all objects, as callers expect a pointer that outlives the call.
    static char name[32];
    FormatPortName(name, m_nPort, false);
    return name;
}

int CComms::CurrPortName(char* name, int size) {
    if (name == nullptr || size <= 0) {
        return CERR_NO_BUFFER;
    }
    char text[32];
    FormatPortName(text, m_nPort, true);
    const std::size_t length = std::strlen(text);
    // Equal lengths are refused too, since the terminator needs a byte: index 4 gives 8
    // characters, so a size of 8 fails and 9 works. The check for sizes of 0 or less above keeps a
    // negative size from turning into a huge one in the cast.
    if (length >= static_cast<std::size_t>(size)) {
        return CERR_BUFFER_SIZE;
    }
    std::memcpy(name, text, length + 1);
    return CERR_NONE;
}
