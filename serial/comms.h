#pragma once
// CComms: one object drives one serial port, synchronously or with a reader thread.

#include <atomic>
#include <cstdint>

#include "comms_export.h"
#include "platform/comm_api.h"

// Result codes of every CComms operation that can fail.
enum : int {
    CERR_NONE = 0,
    // The device did not open; GetLastError() says why. On Linux ERROR_PATH_NOT_FOUND means
    // the port directory exists but cannot be searched, so no name is resolved at all.
    CERR_OPEN = 1001,
    CERR_GET_STATE = 1002,
    CERR_SET_STATE = 1003,
    CERR_TIMEOUTS = 1004,
    CERR_WRITE = 1011,
    CERR_WRITE_NONE = 1012,
    CERR_WRITE_PARTIAL = 1013,
    CERR_PURGE = 1017,
    CERR_READ = 1021,
    CERR_READ_NONE = 1022,
    CERR_READ_PARTIAL = 1023,
    CERR_SET_RTS = 1041,
    CERR_CLEAR_RTS = 1042,
    CERR_SET_DTR = 1043,
    CERR_CLEAR_DTR = 1044,
    CERR_MODEM_STATUS = 1052,
    CERR_CLEAR_ERROR = 1053,
    CERR_ALREADY_OPEN = 1056,
    CERR_READ_EVENT = 1057,
    CERR_WRITE_EVENT = 1058,
    CERR_NOT_OPEN = 1059,
    CERR_OPEN_PURGE = 1060,
    CERR_THREAD = 1061,
    CERR_NO_DATA = 1062,
    CERR_BAD_PARITY = 1063,
    CERR_BAD_STOP_BITS = 1064,
    CERR_NO_BUFFER = 1066,
    CERR_BUFFER_SIZE = 1067,
};

// Default notification ids (WM_USER + 7 and WM_USER + 10).
enum : unsigned int {
    WM_COMM_RXCHAR = 0x0400 + 7,
    WM_COMM_BUFFER_OVERLOAD = 0x0400 + 10,
};

// Port settings; port is zero-based (COM1 is 0).
struct comm_settings {
    std::int32_t port;
    unsigned long baud;
    std::int32_t data_bits;
    std::int32_t parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::int32_t stop_bits;  // 0 one, 1 one and a half, 2 two
};

/// One object drives one serial port, synchronously or with a reader thread.
///
/// @par Ports and fork() (Linux)
/// A port belongs to the process that opened it. Its descriptor closes on exec, so a program
/// started from the opener (or from a child of it) holds no copy. A child made by fork()
/// without exec shares the opener's open device: its lock and its line settings are one and
/// the same for both. Closing the child's copy (Deinstall(), the destructor, or CloseHandle on
/// GetHandle()) therefore only closes the child's descriptor: the line is not put back and the
/// lock is not dropped, and the port stays the opener's as it was. Whatever else the child
/// does with the copy (writes, purges, line changes) acts on the shared device, and so does
/// Deinstall(), which purges both queues before it closes: a child that must not disturb the
/// opener ends with _exit() or an exec instead. A child has no reader thread: it must not
/// Deinstall() or destroy an object that was in asynchronous mode when it forked, since that
/// waits for the reader to end.
class COMMS_API CComms {
public:
    CComms();
    CComms(void* handle, comm_settings* settings);
    explicit CComms(int async);
    ~CComms();

    // A port object owns its port, ring, lock and events; none of them can be shared.
    CComms(const CComms&) = delete;
    CComms& operator=(const CComms&) = delete;

    // Settings and names.
    int SetCommPort(char* mode);
    int SetCommPort(const comm_settings* settings);
    int SetCommPort(int port);
    void GetCommPort(comm_settings* settings);
    void SetBaud(unsigned long baud);
    void CurrPort(int port);
    int CurrPort();
    const char* CurrPortName();
    int CurrPortName(char* name, int size);

    // Open, configure, transfer, close.
    virtual int Initialize();
    int InitializePort();
    /// Sets the open port's rate. Input and output always run at the same rate: from a rate
    /// outside the standard table (set through the kernel's arbitrary-rate interface on Linux)
    /// back to a standard one, both directions follow.
    /// @return CERR_NONE; CERR_GET_STATE when the port is not open or its line cannot be read
    ///         (the stored rate is kept); CERR_SET_STATE when the device refuses the rate (the
    ///         line is left as it was, the new rate stays stored for the next open).
    int ChangeBaudRate(unsigned long baud);
    int SetTimeOut();
    int SetTimeOut(commapi::COMMTIMEOUTS* timeouts);
    int SetTimeOut(unsigned long multiplier);
    int GetTimeOut(commapi::COMMTIMEOUTS* timeouts);
    int Read(unsigned char* buffer, unsigned long count);
    int Read(unsigned char* buffer, unsigned long count, unsigned long& read);
    virtual int Write(unsigned char* data, unsigned long count, unsigned long& written);
    virtual int Write(const unsigned char* data, unsigned long count);
    int PurgeRcvBuffer();
    int PurgeTransmitBuffer();
    /// Closes the port: stops the reader thread, purges both directions and closes the
    /// handle, which puts back the line settings the open found and drops the lock. In a
    /// child of fork() the copy is only closed; see the class notes.
    /// @return CERR_NONE, or CERR_NOT_OPEN when no port was open.
    int Deinstall();
    int UnInitializePort();
    void Detach();
    int IsInitialized();
    int IsPortAvailable();
    void* GetHandle() const;
    unsigned long GetNumRead();
    unsigned long GetNumWritten();
    int SetAsyncMode();
    void RtsControlEnable(int enable);
    void DtrControlEnable(int enable);
    /// The port numbers present, COM1 to COM255 ascending (1 for COM1), with a 0 after the
    /// last. A port held by another program or object, or one this user may not open, is
    /// present too.
    ///
    /// On Linux no device is opened: opening a serial device raises DTR and RTS and closing it
    /// drops them, which resets boards that use DTR as their reset line. A port is present when
    /// its name maps to a device node that is a tty bound to a driver's device in sysfs
    /// (/sys/dev/char/<major>:<minor>/device; a UART the kernel found no hardware for does not
    /// count) or a pseudo-terminal slave (/dev/pts); whether it is held is read from the
    /// advisory lock that an open takes, as /proc/locks shows it. On Windows the platform has
    /// no such look: each port is opened with CreateFile and closed at once, as before.
    /// @param ports    receives at most capacity - 1 numbers and the terminating 0.
    /// @param capacity the array's length; below 2 nothing is written.
    /// @return how many ports were stored (0 when ports is null or capacity is below 2).
    static int ListCommPorts(int* ports, int capacity);

    // Asynchronous mode.
    int IsSecondThreadAlive();

    // Bytes, strings and packets.
    virtual int Write(unsigned char byte);
    virtual int WriteByte(unsigned char byte);
    int PutByte(unsigned char byte);
    int PutPacket(const unsigned char* data, unsigned long count);
    int PutString(unsigned char* text);
    int Read(unsigned char* byte);
    int GetByte(unsigned char* byte);
    int GetPacket(unsigned char* data, unsigned long count);
    // The string readers without a size trust the caller's buffer to hold the longest string
    // that can arrive, terminator included. The GetBoundedString forms never store more than
    // size bytes and return CERR_BUFFER_SIZE when the buffer fills before the terminator comes
    // (CERR_NO_BUFFER for a null buffer or a size of 0). They have names of their own so that
    // no call of the unbounded forms can reach them through an argument conversion.
    int GetString(unsigned char* text);
    int GetString(unsigned char* text, unsigned long& count);
    int GetString(unsigned char* text, unsigned long& count, unsigned char end);
    int GetStringZero(unsigned char* text, unsigned long& count);
    int GetStringCR(unsigned char* text, unsigned long& count);
    int GetStringLF(unsigned char* text, unsigned long& count);
    int GetBoundedString(unsigned char* text, unsigned long size, unsigned long& count);
    int GetBoundedString(unsigned char* text, unsigned long size, unsigned long& count,
                         unsigned char end);
    int GetBoundedStringZero(unsigned char* text, unsigned long size, unsigned long& count);
    int GetBoundedStringCR(unsigned char* text, unsigned long size, unsigned long& count);
    int GetBoundedStringLF(unsigned char* text, unsigned long size, unsigned long& count);
    unsigned long BytesInTransmitBuffer();
    int IsTransmitBufferEmpty();
    void FlushTransmitBuffer();

    // Control lines and line status.
    int SetRTS();
    int ResetRTS();
    int SetDTR();
    int ResetDTR();
    int RtsOn();
    int RtsOff();
    int DtrOn();
    int DtrOff();
    int GetRTS() const;
    int GetDTR() const;
    int GetModemStatus();
    int IsCts();
    int IsDsr();
    int GetErrors();
    int IsInputOverrun();
    int IsOverrunError();
    int IsParityError();
    int IsFrameError();
    int IsBreak();

    // Checksums.
    unsigned short CrcCCIT(unsigned short crc, unsigned short byte);
    unsigned short Crc16(const unsigned char* data, unsigned long count);
    unsigned long Crc32(const unsigned char* data, unsigned long count);
    unsigned char Bcc(const unsigned char* data, unsigned long count);

    // Receive ring.
    void Enqueue(const unsigned char* data, unsigned long count);
    int PeekChar(unsigned char* out);
    unsigned long BytesInReceiveBuffer();
    int IsReceiveBufferEmpty();
    void FlushReceiveBuffer();
    int SetBufferSize(unsigned long size);
    void SetHWND(commapi::HWND window);
    void Set_WM_COMM_RXCHAR(unsigned int id);
    void Set_WM_COMM_BUFFER_OVERLOAD(unsigned int id);
    void SetAsyncTimeOut(unsigned long milliseconds);
    // Bytes lost to overruns of the receive ring since construction or the last reset, counted
    // whether or not a window is told. An overrun loses every unread byte at once (the ring then
    // holds only the byte that overran it). Both can be called in either mode and at any time;
    // a synchronous port has no ring and loses nothing there. Closing keeps the count.
    unsigned long GetRingBytesLost();
    void ResetRingBytesLost();

protected:
    virtual int WriteAsync(const unsigned char* data, unsigned long count);
    int ReadFromSys(unsigned char* buffer, unsigned long max, unsigned long* count);
    void ReadQueue(unsigned char* buffer, unsigned long max, unsigned long& count);

    // Members in declaration order; flags are 32-bit ints used as booleans. Those the reader
    // thread shares with callers without the lock are atomic.
    std::int32_t m_attached;
    commapi::HANDLE m_hComm;
    std::int32_t m_nPort;
    unsigned long m_nBaud;
    std::int32_t m_nDataBits;
    std::int32_t m_nParity;
    std::int32_t m_nStopBits;
    commapi::COMMTIMEOUTS m_timeouts;
    unsigned long m_modemStatus;
    unsigned long m_commErrors;
    unsigned long m_numWritten;
    unsigned long m_numRead;
    std::uint32_t m_crcTable[256];
    std::int32_t m_csReady;
    std::int32_t m_portOpen;
    std::int32_t m_asyncMode;
    commapi::CRITICAL_SECTION m_cs;
    unsigned char m_readScratch[4096];
    unsigned char* m_rxBuffer;
    unsigned char* m_rxHead;
    unsigned char* m_rxTail;
    unsigned char* m_rxPeek;
    unsigned long m_rxSize;
    std::int32_t m_rxHasData;
    std::atomic<std::uintptr_t> m_thread;
    commapi::OVERLAPPED m_ovRead;
    commapi::OVERLAPPED m_ovWrite;
    std::atomic<std::int32_t> m_threadRun;
    std::int32_t m_rts;
    std::int32_t m_dtr;
    unsigned long m_asyncTimeOut;
    std::atomic<commapi::HWND> m_hwnd;
    std::atomic<unsigned int> m_wmBufferOverload;
    std::atomic<unsigned int> m_wmRxChar;
    std::int32_t m_rtsControl;
    std::int32_t m_dtrControl;

private:
    // Set while m_hComm is still the handle supplied to the constructor: the one handle the
    // destructor leaves open. A port the object opens itself later is its own to close.
    std::int32_t m_holdsSupplied;
    // Written under the ring's lock; atomic so it can be read and reset in any mode.
    std::atomic<unsigned long> m_ringBytesLost;
    // Signalled when bytes are stored while a ring read waits for them (m_rxWaiters > 0, under
    // m_cs); made by the first read that has to wait, null until then.
    commapi::HANDLE m_rxArrived;
    std::int32_t m_rxWaiters;

    void CommsSetup();
    char* findString(char* text, char* key);
    int Init();
    int AsyncInit();
    // Opens the port in the object's mode; a failed open is undone with Deinstall.
    int OpenInMode();
    // Opens a closed port in the object's mode; a failed open reports CERR_NOT_OPEN.
    int OpenOnDemand();
    static void CommThread(void* object);
    // Whether a ring read waits for the bytes just stored: none does, one should be woken now
    // (the ring is at least half full), or one can be woken once the driver is drained.
    enum class RingWake { None, Now, Later };
    // Enqueue without its wake-up: stores, notifies, and says whom m_rxArrived should wake.
    RingWake StoreChunk(const unsigned char* data, unsigned long count);
    void Gen_crc_32_table();
    // Under m_cs: takes up to max unread bytes in at most two block copies.
    unsigned long TakeFromRing(unsigned char* buffer, unsigned long max);
};
