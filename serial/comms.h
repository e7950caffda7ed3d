#pragma once
/// @file comms.h
/// The comms serial-port library: the port object CComms, its result codes, its notification
/// ids and its settings record. See the guide (guide.md) for the rules that span members:
/// port numbers, mode strings, time-outs, the asynchronous mode and thread safety.

#include <atomic>
#include <cstdint>

#include "comms_export.h"
#include "comms_version.h"
#include "platform/comm_api.h"

/// Result codes of every CComms operation that can fail. Every such operation returns an int:
/// CERR_NONE (0) or one of these; nothing throws. 1065 is not assigned. Operations that forward
/// to another (the byte, string and packet forms, RtsOn and the like, UnInitializePort) return
/// that operation's codes.
enum : int {
    CERR_NONE = 0,  ///< Success.
    /// The device did not open: no such port, held by another program or object, or not
    /// permitted. GetLastError() says why (ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION,
    /// ERROR_ACCESS_DENIED; on Linux ERROR_PATH_NOT_FOUND when the port directory exists but
    /// cannot be searched, so no name is resolved at all).
    CERR_OPEN = 1001,
    CERR_GET_STATE = 1002,      ///< Reading the line configuration failed (also: port not open).
    CERR_SET_STATE = 1003,      ///< The driver refused the queue sizes or the line settings.
    CERR_TIMEOUTS = 1004,       ///< Setting or reading the time-outs failed (also: port not open).
    CERR_WRITE = 1011,          ///< A write failed, or was given no data to write.
    CERR_WRITE_NONE = 1012,     ///< A synchronous write timed out with no byte written.
    CERR_WRITE_PARTIAL = 1013,  ///< A synchronous write timed out with only part written.
    CERR_PURGE = 1017,          ///< Purging a driver queue failed.
    CERR_READ = 1021,           ///< A read failed, or was given no buffer to read into.
    /// A synchronous read timed out with no byte read; in either mode, a string reader that
    /// got no further byte.
    CERR_READ_NONE = 1022,
    CERR_READ_PARTIAL = 1023,  ///< A synchronous read timed out with only part read.
    CERR_SET_RTS = 1041,       ///< Raising RTS failed.
    CERR_CLEAR_RTS = 1042,     ///< Lowering RTS failed.
    CERR_SET_DTR = 1043,       ///< Raising DTR failed.
    CERR_CLEAR_DTR = 1044,     ///< Lowering DTR failed.
    CERR_MODEM_STATUS = 1052,  ///< Reading the modem input lines failed.
    CERR_CLEAR_ERROR = 1053,   ///< Reading and clearing the line errors failed.
    CERR_ALREADY_OPEN = 1056,  ///< The port is open already (Initialize, SetAsyncMode).
    CERR_READ_EVENT = 1057,    ///< The asynchronous open could not create its read event.
    CERR_WRITE_EVENT = 1058,   ///< The asynchronous open could not create its write event.
    /// The port is not open, or an open on demand (Write, SetRTS, ...) failed.
    CERR_NOT_OPEN = 1059,
    CERR_OPEN_PURGE = 1060,     ///< The asynchronous open could not purge the driver queues.
    CERR_THREAD = 1061,         ///< The asynchronous open could not start the reader thread.
    CERR_NO_DATA = 1062,        ///< Nothing to peek, or the ring is not in use (PeekChar).
    CERR_BAD_PARITY = 1063,     ///< The mode string's "parity=" has no known letter.
    CERR_BAD_STOP_BITS = 1064,  ///< The mode string's "stop=" is not 1, 1.5 or 2.
    /// Ring storage could not be allocated; or a destination buffer is null or of size 0.
    CERR_NO_BUFFER = 1066,
    /// A ring size of 0; or a destination buffer too small for what must go in it.
    CERR_BUFFER_SIZE = 1067,
    /// The driver refused to put the line into the break state.
    CERR_SET_BREAK = 1070,
    /// The driver refused to take the line out of the break state.
    CERR_CLEAR_BREAK = 1071,
    /// A flow control mode that is not one of COMMS_FLOW_*, or one the driver refused.
    CERR_FLOW_CONTROL = 1072,
};

/// Flow control modes for CComms::SetFlowControl.
enum : int {
    /// No flow control: the line sends whenever there is data (the default).
    COMMS_FLOW_NONE = 0,
    /// Hardware handshake: output waits while CTS is low, and the driver drives RTS itself.
    COMMS_FLOW_RTS_CTS = 1,
    /// Software handshake with XON (0x11) and XOFF (0x13), in both directions. Those two bytes
    /// then no longer reach the receiver as data.
    COMMS_FLOW_XON_XOFF = 2,
};

/// Default ids of the notifications an asynchronous port posts to its window (SetHWND).
enum : unsigned int {
    /// WM_USER + 7 (1031): a chunk of bytes reached the receive ring; wParam is its length,
    /// lParam 0. Posted once per chunk the reader drained, not once per byte.
    WM_COMM_RXCHAR = 0x0400 + 7,
    /// WM_USER + 10 (1034): the receive ring became full; wParam and lParam 0. Bytes that
    /// come while it is full overwrite the unread ones (see CComms::GetRingBytesLost).
    WM_COMM_BUFFER_OVERLOAD = 0x0400 + 10,
};

/// Port settings, as CComms::SetCommPort(const comm_settings*) takes them and
/// CComms::GetCommPort gives them. They are applied to the line only when the port opens.
struct comm_settings {
    /// Zero-based port index: COM1 is 0, COM5 is 4. A negative index names no port.
    std::int32_t port;
    /// Rate in bits per second, any value: no table is checked here; a rate the device cannot
    /// run makes the open fail with CERR_SET_STATE.
    unsigned long baud;
    /// Data bits per character, 5 to 8 (pseudo-terminals always carry 8).
    std::int32_t data_bits;
    std::int32_t parity;  ///< 0 none, 1 odd, 2 even, 3 mark, 4 space; others count as 0.
    /// 0 one, 1 one and a half, 2 two; others count as 0. Linux refuses 1 (one and a half)
    /// at the open.
    std::int32_t stop_bits;
};

/// One object drives one serial port, synchronously or with a reader thread.
///
/// Ports are named COM1 to COM255 on every platform (on Linux through a port directory and a
/// built-in table; see the guide). The object stores its settings first and applies them when
/// the port opens: the SetCommPort forms open a closed port at once, and Write and the four
/// RTS/DTR operations open a closed port on demand.
///
/// @par Traps
/// - SetCommPort(int) and comm_settings::port are zero-based (COM1 is 0), while ListCommPorts
///   and mode strings use COM numbers (COM1 is 1): SetCommPort(ports[0]) opens the port after
///   the one listed.
/// - Time-outs are per byte by default (1000 ms per byte): a synchronous Read of 4096 bytes
///   with nothing coming waits 4096 s, about 68 minutes. Set them with SetTimeOut after the
///   open.
/// - In asynchronous mode the reader thread discards whatever arrives in the first second
///   after the open: a reply to a command written straight after opening is lost.
/// - An asynchronous open sets the ring back to 4096 bytes: call SetBufferSize after it.
/// - Write on a closed port opens it.
///
/// @par Threads
/// One object is used from one thread at a time, with these exceptions in asynchronous mode:
/// the ring operations (PeekChar, BytesInReceiveBuffer, IsReceiveBufferEmpty,
/// FlushReceiveBuffer, SetBufferSize, Enqueue), the notification setters, GetRingBytesLost and
/// ResetRingBytesLost may be called from any thread while others read, write or close; Read
/// keeps its count in the object and so serves one thread at a time, which may run beside one
/// thread that writes (Write keeps its own count) and threads that purge. Deinstall may come
/// from a thread other than the opener's while no other call on the object is under way.
/// Nothing that closes or destroys the object may be called from the reader thread (that is,
/// from a notification target's PostCommMessage).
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
    /// A closed, synchronous object for COM1 (index 0) at 19200 baud, 8 data bits, no parity,
    /// one stop bit, with time-outs of 1000 ms per byte and a 4096-byte ring. Opens nothing.
    CComms();
    /// Takes over an open port handle, or opens a port from settings at once.
    /// @param handle   an open port handle (from GetHandle() of another object, or CreateFileA),
    ///                 or null / INVALID_HANDLE_VALUE for none. A handle taken here is left open
    ///                 by the destructor (it stays its supplier's); Deinstall() closes it.
    /// @param settings stored as SetCommPort(const comm_settings*) stores them; null stores
    ///                 nothing. Without a handle the port is then opened synchronously at once,
    ///                 and the result is dropped: ask IsInitialized(). With a handle they are
    ///                 only stored, not applied to it.
    CComms(void* handle, comm_settings* settings);
    /// A closed object; a non-zero @p async selects asynchronous mode (as SetAsyncMode()).
    explicit CComms(int async);
    /// Closes the port with Deinstall() (unless it is a handle supplied to the constructor in
    /// synchronous mode, which stays open) and frees the ring. An asynchronous object waits for
    /// its reader thread to end, so it must not be destroyed from that thread.
    ~CComms();

    // A port object owns its port, ring, lock and events; none of them can be shared.
    CComms(const CComms&) = delete;             ///< Not copyable: the object owns its port.
    CComms& operator=(const CComms&) = delete;  ///< Not copyable: the object owns its port.

    // Settings and names.
    /// Sets the port from a mode string such as "COM5: baud=9600 parity=N data=8 stop=1", then
    /// opens it if it is closed (as SetCommPort(const comm_settings*)).
    ///
    /// The keys COM, BAUD=, DATA=, PARITY= and STOP= are found anywhere in the string, in any
    /// case and order, with any separators; the first occurrence of each counts, and a key
    /// that is absent leaves its setting as it was (on a new object: COM1, 19200, 8, N, 1).
    /// Text without a key is ignored: "COM7 115200,N,8,1" returns CERR_NONE and opens COM7 at
    /// 19200 baud. COM is followed by the COM number (COM7 is index 6; "COM" without digits
    /// gives index -1, no port); BAUD= and DATA= by decimal numbers (no number: unchanged);
    /// PARITY= by one letter N, O, E, M or S in either case ("None" reads as N); STOP= by "1"
    /// then a space or the end, "1.5" or "2". The guide has the full table.
    /// @param mode the string, only read; null does nothing and returns CERR_NONE.
    /// @return CERR_BAD_PARITY or CERR_BAD_STOP_BITS with nothing stored (note that "stop=1,"
    ///         is refused); otherwise as SetCommPort(const comm_settings*).
    int SetCommPort(char* mode);
    /// Stores the settings and, when the port is closed, opens it in the object's mode.
    /// On an open port the settings are only stored: the line keeps running as it was until
    /// the next open (ChangeBaudRate() changes the rate of an open line).
    /// @param settings a parity outside 1-4 is stored as 0, stop bits other than 1 or 2 as 0;
    ///                 null does nothing and returns CERR_NONE.
    /// @return CERR_NONE; or the failed open's code, after Deinstall() has run (the settings
    ///         stay stored): CERR_OPEN, CERR_SET_STATE, CERR_TIMEOUTS, CERR_GET_STATE, and in
    ///         asynchronous mode also CERR_WRITE_EVENT, CERR_READ_EVENT, CERR_OPEN_PURGE,
    ///         CERR_THREAD.
    int SetCommPort(const comm_settings* settings);
    /// Sets the port by its ZERO-BASED index and opens it if it is closed: SetCommPort(0)
    /// opens COM1. ListCommPorts() gives COM numbers, so pass its entries minus one.
    /// @return as SetCommPort(const comm_settings*).
    int SetCommPort(int port);
    /// The stored settings (port zero-based). Null does nothing.
    void GetCommPort(comm_settings* settings);
    /// Stores a rate, and opens a closed port with it; the open's result is dropped. On an open
    /// port the rate is only stored: use ChangeBaudRate() to change the line.
    void SetBaud(unsigned long baud);
    /// Sets the zero-based port index. A different index first closes the port (Deinstall())
    /// and does not reopen it; the same index changes nothing.
    void CurrPort(int port);
    /// The zero-based port index (COM1 is 0; negative for no port).
    int CurrPort();
    /// The display name, "COM<n>" with n the index plus one, or "UNKNOWN" for a negative index.
    /// @return one buffer shared by all objects, valid until the next call on any object: not
    ///         for use from two threads at once. CurrPortName(char*, int) has no such limit.
    const char* CurrPortName();
    /// The device path the open uses, "\\.\COM<n>" (or "UNKNOWN"), copied into @p name.
    /// @return CERR_NONE; CERR_NO_BUFFER for a null @p name or a @p size of 0 or less;
    ///         CERR_BUFFER_SIZE when the text and its terminator do not fit in @p size bytes.
    ///         On failure @p name is not touched.
    int CurrPortName(char* name, int size);

    // Open, configure, transfer, close.
    /// Opens the port with the stored settings, in the object's mode. A synchronous open sets
    /// driver queues of 4096 bytes, time-outs of 1000 ms per byte (whatever SetTimeOut stored
    /// before) and the line (binary, no flow control, RTS and DTR as RtsControlEnable and
    /// DtrControlEnable chose). An asynchronous open also purges the queues, applies the stored
    /// time-outs, sets the ring to 4096 bytes and starts the reader thread, which discards what
    /// arrives in its first second. Virtual: a derived class may replace it.
    /// @return CERR_NONE; CERR_ALREADY_OPEN when open (nothing changes); or the failed step's
    ///         code after Deinstall(): CERR_OPEN, CERR_SET_STATE, CERR_TIMEOUTS, CERR_GET_STATE,
    ///         and asynchronously CERR_WRITE_EVENT, CERR_READ_EVENT, CERR_OPEN_PURGE,
    ///         CERR_THREAD.
    virtual int Initialize();
    /// Initialize(), called through the virtual table.
    int InitializePort();
    /// Sets the open port's rate. Input and output always run at the same rate: from a rate
    /// outside the standard table (set through the kernel's arbitrary-rate interface on Linux)
    /// back to a standard one, both directions follow.
    /// @return CERR_NONE; CERR_GET_STATE when the port is not open or its line cannot be read
    ///         (the stored rate is kept); CERR_SET_STATE when the device refuses the rate (the
    ///         line is left as it was, the new rate stays stored for the next open).
    int ChangeBaudRate(unsigned long baud);
    /// Applies the stored time-outs to the open port.
    /// @return CERR_NONE, or CERR_TIMEOUTS (also when the port is not open).
    int SetTimeOut();
    /// Stores the five time-outs (milliseconds) and applies them. See the guide for what each
    /// means; all five 0 means a read waits until the whole count has come.
    /// @return CERR_NONE; CERR_TIMEOUTS for a null record (nothing stored) or when they cannot
    ///         be applied, also on a closed port, where they are stored all the same. A
    ///         synchronous open does not apply the stored record (it sets 1000 ms per byte):
    ///         call this after the open.
    int SetTimeOut(commapi::COMMTIMEOUTS* timeouts);
    /// Sets the read and write time-outs to @p multiplier milliseconds PER BYTE (the two
    /// multipliers; the other three values are kept) and applies them. A read of n bytes then
    /// waits up to n times that for bytes that do not come.
    /// @return CERR_NONE, or CERR_TIMEOUTS (also when the port is not open; stored anyway).
    int SetTimeOut(unsigned long multiplier);
    /// Reads the open port's time-outs into @p timeouts and stores them in the object. When
    /// the read fails, what the record held is stored.
    /// @return CERR_NONE; CERR_TIMEOUTS for a null record or a port that is not open.
    int GetTimeOut(commapi::COMMTIMEOUTS* timeouts);
    /// Reads up to @p count bytes; GetNumRead() then gives how many came. Never opens the port.
    ///
    /// Synchronously it waits as the time-outs allow: by default 1000 ms per byte requested in
    /// all (4096 bytes with nothing coming: about 68 minutes), and once bytes have come, until
    /// a gap of 1000 ms. Asynchronously it takes what the ring holds, waiting up to
    /// SetAsyncTimeOut() milliseconds (default 0, no wait) for the first byte, and returns as
    /// soon as any byte is there, without filling the request.
    /// @return CERR_NOT_OPEN; CERR_READ for a null buffer with a count, or a failed read.
    ///         Synchronously CERR_NONE only when all @p count bytes came, CERR_READ_NONE when
    ///         none, CERR_READ_PARTIAL when some. Asynchronously CERR_NONE however many came,
    ///         0 included: look at GetNumRead().
    int Read(unsigned char* buffer, unsigned long count);
    /// Read(buffer, count), with the count read also stored in @p read.
    int Read(unsigned char* buffer, unsigned long count, unsigned long& read);
    /// Write(const unsigned char*, unsigned long) through the virtual table, with the count
    /// written also stored in @p written.
    virtual int Write(unsigned char* data, unsigned long count, unsigned long& written);
    /// Writes @p count bytes and waits until the driver has them or the write time-out ends
    /// the write (by default 1000 ms per byte). A closed port is opened first, in the object's
    /// mode: an asynchronous object then starts its reader, which discards what arrives in its
    /// first second. Every other way of writing (Write(unsigned char), WriteByte, PutByte,
    /// PutPacket, PutString) ends here, so a derived class that replaces this one sees every
    /// byte. GetNumWritten() gives the count written.
    /// @return CERR_NONE; CERR_NOT_OPEN when the open on demand failed (its own code is not
    ///         passed on); CERR_WRITE for null data with a count, or a failed write.
    ///         Synchronously CERR_WRITE_NONE or CERR_WRITE_PARTIAL when the time-out cut it
    ///         short; asynchronously a write cut short returns CERR_NONE with the smaller
    ///         GetNumWritten().
    virtual int Write(const unsigned char* data, unsigned long count);
    /// Empties the driver's input queue and ends a pending read. The receive ring is not
    /// touched (FlushReceiveBuffer() empties it).
    /// @return CERR_NONE, CERR_NOT_OPEN or CERR_PURGE.
    int PurgeRcvBuffer();
    /// Discards what the driver has not sent yet and ends a pending write.
    /// @return CERR_NONE, CERR_NOT_OPEN or CERR_PURGE.
    int PurgeTransmitBuffer();
    /// Closes the port: stops the reader thread, purges both directions and closes the
    /// handle, which puts back the line settings the open found and drops the lock. In a
    /// child of fork() the copy is only closed; see the class notes.
    ///
    /// It also resets the object, open or not: asynchronous mode is off (SetAsyncMode() again
    /// before the next asynchronous open), the window (SetHWND), SetAsyncTimeOut and the
    /// counts are cleared, RtsControlEnable and DtrControlEnable are back to 0 and 1, and the
    /// ring's storage is freed. The settings, the stored time-outs, the notification ids and
    /// GetRingBytesLost() are kept. In asynchronous mode it waits for the reader thread, also
    /// through the reader's first second; it may be called from another thread while a Read
    /// waits, but never from the reader thread itself.
    /// @return CERR_NONE, or CERR_NOT_OPEN when no port was open.
    int Deinstall();
    /// Deinstall().
    int UnInitializePort();
    /// Gives the open handle away without closing it: the object is closed from then on and
    /// the handle (read with GetHandle() first) is the caller's. Does nothing in asynchronous
    /// mode.
    void Detach();
    /// 1 while the port is open, else 0.
    int IsInitialized();
    /// 1 while THIS object's port is open, else 0, as IsInitialized(); it does not look for
    /// the device (ListCommPorts() does).
    int IsPortAvailable();
    /// The open port's handle, INVALID_HANDLE_VALUE while closed.
    void* GetHandle() const;
    /// Bytes the last read took (Read, GetByte, the string readers) in this object.
    unsigned long GetNumRead();
    /// Bytes the last write passed on in this object (for PutString: all it sent).
    unsigned long GetNumWritten();
    /// Chooses asynchronous mode for the next open. There is no call back to synchronous mode:
    /// Deinstall() of an open port ends it.
    /// @return CERR_NONE, or CERR_ALREADY_OPEN on an open port (nothing changes).
    int SetAsyncMode();
    /// RTS at the next open or ChangeBaudRate(): raised when @p enable is non-zero, else low
    /// (the default). Deinstall() puts it back to 0, so call it before each open.
    void RtsControlEnable(int enable);
    /// DTR at the next open or ChangeBaudRate(): raised when @p enable is non-zero (the
    /// default), else low. Deinstall() puts it back to 1, so call it before each open.
    void DtrControlEnable(int enable);
    /// The port numbers present, COM1 to COM255 ascending (1 for COM1), with a 0 after the
    /// last. A port held by another program or object, or one this user may not open, is
    /// present too. These are COM numbers: to open entry i use SetCommPort(ports[i] - 1) or a
    /// mode string "COM<n>". Static: needs no object, and may be called from any thread.
    ///
    /// On Linux no device is opened: opening a serial device raises DTR and RTS and closing it
    /// drops them, which resets boards that use DTR as their reset line. A port is present when
    /// its name maps to a device node that is a tty bound to a driver's device in sysfs
    /// (`/sys/dev/char/<major>:<minor>/device`; a UART the kernel found no hardware for does not
    /// count) or a pseudo-terminal slave (/dev/pts); whether it is held is read from the
    /// advisory lock that an open takes, as /proc/locks shows it. On Windows the platform has
    /// no such look: each port is opened with CreateFile and closed at once, as before.
    /// @param ports    receives at most capacity - 1 numbers and the terminating 0.
    /// @param capacity the array's length; below 2 nothing is written.
    /// @return how many ports were stored (0 when ports is null or capacity is below 2).
    static int ListCommPorts(int* ports, int capacity);

    // Asynchronous mode.
    /// 1 while the reader thread exists (from a successful asynchronous open until Deinstall(),
    /// unless it could not watch the port and ended at once), else 0.
    int IsSecondThreadAlive();

    // Bytes, strings and packets.
    /// Writes one byte through Write(const unsigned char*, unsigned long); opens a closed port.
    /// Virtual. @return as that Write.
    virtual int Write(unsigned char byte);
    /// Write(unsigned char) through the virtual table. @return as Write.
    virtual int WriteByte(unsigned char byte);
    /// WriteByte() through the virtual table. @return as Write.
    int PutByte(unsigned char byte);
    /// Write(data, count) through the virtual table. @return as Write.
    int PutPacket(const unsigned char* data, unsigned long count);
    /// Writes a zero-terminated string one byte at a time through WriteByte(), the terminating
    /// zero INCLUDED. GetNumWritten() then counts the bytes sent, the zero included.
    /// @return CERR_NONE; CERR_WRITE for a null @p text; otherwise the first failing byte's
    ///         code, with the bytes sent before it counted.
    int PutString(unsigned char* text);
    /// Reads one byte (Read(byte, 1)). Asynchronously a byte that did not come gives CERR_NONE
    /// with GetNumRead() 0. @return as Read.
    int Read(unsigned char* byte);
    /// Read(unsigned char*). @return as Read.
    int GetByte(unsigned char* byte);
    /// Read(data, count). @return as Read.
    int GetPacket(unsigned char* data, unsigned long count);
    // The string readers without a size trust the caller's buffer to hold the longest string
    // that can arrive, terminator included. The GetBoundedString forms never store more than
    // size bytes and return CERR_BUFFER_SIZE when the buffer fills before the terminator comes
    // (CERR_NO_BUFFER for a null buffer or a size of 0). They have names of their own so that
    // no call of the unbounded forms can reach them through an argument conversion.
    /// Reads bytes one at a time until a CR (13), LF (10) or zero byte, which is stored too;
    /// no terminating zero is added. Each byte waits as a one-byte Read does (synchronously
    /// 1000 ms by default, asynchronously SetAsyncTimeOut()). The buffer must hold the longest
    /// line that can come: prefer GetBoundedString().
    /// @return CERR_NONE; CERR_READ_NONE when a byte did not come (in either mode), with
    ///         GetNumRead() counting those stored; or a failed Read's code.
    int GetString(unsigned char* text);
    /// GetString(unsigned char*), with the count stored (terminator included) in @p count.
    int GetString(unsigned char* text, unsigned long& count);
    /// Reads until the byte @p end only (stored, counted in @p count); no zero is added.
    /// Unbounded: prefer GetBoundedString(text, size, count, end).
    /// @return as GetString(unsigned char*).
    int GetString(unsigned char* text, unsigned long& count, unsigned char end);
    /// GetString(text, count, 0): up to a zero byte. Unbounded.
    int GetStringZero(unsigned char* text, unsigned long& count);
    /// GetString(text, count, 13): up to a CR. Unbounded.
    int GetStringCR(unsigned char* text, unsigned long& count);
    /// GetString(text, count, 10): up to an LF. Unbounded.
    int GetStringLF(unsigned char* text, unsigned long& count);
    /// As GetString(unsigned char*) (up to CR, LF or zero), storing at most @p size bytes.
    /// @return CERR_NONE; CERR_NO_BUFFER for a null @p text or @p size 0; CERR_BUFFER_SIZE
    ///         when @p size bytes came without a terminator (@p count is then @p size);
    ///         CERR_READ_NONE when a byte did not come; or a failed Read's code.
    int GetBoundedString(unsigned char* text, unsigned long size, unsigned long& count);
    /// As GetString(text, count, end), storing at most @p size bytes.
    /// @return as GetBoundedString(unsigned char*, unsigned long, unsigned long&).
    int GetBoundedString(unsigned char* text, unsigned long size, unsigned long& count,
                         unsigned char end);
    /// GetBoundedString(text, size, count, 0).
    int GetBoundedStringZero(unsigned char* text, unsigned long size, unsigned long& count);
    /// GetBoundedString(text, size, count, 13).
    int GetBoundedStringCR(unsigned char* text, unsigned long size, unsigned long& count);
    /// GetBoundedString(text, size, count, 10).
    int GetBoundedStringLF(unsigned char* text, unsigned long size, unsigned long& count);
    /// Always 0: writes return once the driver has the bytes, so the object holds none.
    unsigned long BytesInTransmitBuffer();
    /// Always 1, for the same reason.
    int IsTransmitBufferEmpty();
    /// Does nothing; PurgeTransmitBuffer() discards what the driver still holds.
    void FlushTransmitBuffer();

    // Control lines and line status.
    /// Raises RTS now; opens a closed port first, as Write does.
    /// @return CERR_NONE, CERR_NOT_OPEN (the open failed) or CERR_SET_RTS.
    int SetRTS();
    /// Lowers RTS now; opens a closed port first.
    /// @return CERR_NONE, CERR_NOT_OPEN or CERR_CLEAR_RTS.
    int ResetRTS();
    /// Raises DTR now; opens a closed port first.
    /// @return CERR_NONE, CERR_NOT_OPEN or CERR_SET_DTR.
    int SetDTR();
    /// Lowers DTR now; opens a closed port first.
    /// @return CERR_NONE, CERR_NOT_OPEN or CERR_CLEAR_DTR.
    int ResetDTR();
    int RtsOn();   ///< SetRTS().
    int RtsOff();  ///< ResetRTS().
    int DtrOn();   ///< SetDTR().
    int DtrOff();  ///< ResetDTR().
    /// 1 when the last SetRTS/ResetRTS of this object raised RTS, else 0. Not read from the
    /// line: an open that raises it (RtsControlEnable) does not count.
    int GetRTS() const;
    /// 1 when the last SetDTR/ResetDTR of this object raised DTR, else 0. Not read from the
    /// line: DTR raised by the open (the default) still reads 0 here.
    int GetDTR() const;
    /// Reads the modem input lines into the object, for IsCts() and IsDsr().
    /// @return CERR_NONE, CERR_NOT_OPEN or CERR_MODEM_STATUS.
    int GetModemStatus();
    /// 1 when CTS was on at the last GetModemStatus(), else 0.
    int IsCts();
    /// 1 when DSR was on at the last GetModemStatus(), else 0.
    int IsDsr();
    /// Reads and clears the line's error flags into the object, for the five Is... below. In
    /// asynchronous mode the reader thread clears them too, so they may be gone by then.
    /// @return CERR_NONE, CERR_NOT_OPEN or CERR_CLEAR_ERROR.
    int GetErrors();
    /// 1 when the driver's input queue overflowed (at the last GetErrors()), else 0.
    int IsInputOverrun();
    /// 1 when the hardware lost a character (overrun), at the last GetErrors(), else 0.
    int IsOverrunError();
    /// 1 when a parity error was seen, at the last GetErrors(), else 0.
    int IsParityError();
    /// 1 when a framing error was seen, at the last GetErrors(), else 0.
    int IsFrameError();
    /// 1 when a break was received, at the last GetErrors(), else 0.
    int IsBreak();

    // Line features: break, flow control, ring and carrier, event-loop waiting.

    /// Holds the transmit line in the break state (space) until ClearBreak. A closed port is
    /// not opened for it. A pseudo-terminal accepts the request and sends nothing.
    /// @return CERR_NONE, CERR_NOT_OPEN, or CERR_SET_BREAK when the driver refuses.
    int SetBreak();
    /// Ends a break begun with SetBreak.
    /// @return CERR_NONE, CERR_NOT_OPEN, or CERR_CLEAR_BREAK when the driver refuses.
    int ClearBreak();
    /// Sends one break: holds the line in the break state for the given time, then clears it.
    /// Blocks the caller meanwhile; the reader thread goes on receiving.
    /// @param milliseconds how long to hold it; 0 sends a standard break of 250 ms.
    /// @return as SetBreak, then as ClearBreak; after CERR_CLEAR_BREAK the line may still be
    ///         in the break state.
    int SendBreak(unsigned long milliseconds);
    /// Chooses the flow control: COMMS_FLOW_NONE (the default), COMMS_FLOW_RTS_CTS or
    /// COMMS_FLOW_XON_XOFF. The mode is stored and, on an open port, applied at once; every
    /// later open and reconfiguration (ChangeBaudRate, SetCommPort, InitializePort, a reopen
    /// after Deinstall, SetAsyncMode) keeps it until it is set again.
    ///
    /// With COMMS_FLOW_RTS_CTS the driver owns RTS: SetRTS, ResetRTS, RtsOn and RtsOff then
    /// leave the line alone and fail with CERR_SET_RTS or CERR_CLEAR_RTS (GetRTS keeps its
    /// value), and RtsControlEnable matters again only once the mode is left.
    /// @return CERR_NONE; CERR_FLOW_CONTROL for an unknown mode or when the driver refuses it
    ///         (the line and the stored mode then stay as they were).
    int SetFlowControl(int mode);
    /// The stored flow control mode, COMMS_FLOW_NONE after construction.
    int GetFlowControl() const;
    /// 1 when the ring indicator (RI) was on at the last successful GetModemStatus, else 0.
    int IsRing();
    /// 1 when carrier detect (DCD, also called RLSD) was on at the last successful
    /// GetModemStatus, else 0.
    int IsDcd();
    /// What a caller's own event loop waits on to learn that received bytes can be read
    /// without waiting.
    ///
    /// On Linux, a file descriptor for poll(), select() or epoll (POLLIN). In synchronous mode
    /// it is the device itself: readable while the driver holds received bytes, and also when
    /// the far end hangs up (POLLHUP). In asynchronous mode the reader thread owns the device,
    /// so it is an eventfd that is readable exactly while the receive ring holds unread bytes.
    /// On Windows (asynchronous mode only), a manual-reset event HANDLE for
    /// WaitForMultipleObjects or MsgWaitForMultipleObjects, signalled exactly while the ring
    /// holds unread bytes.
    ///
    /// The handle is level-triggered: it stays ready until the caller has read every byte
    /// (Read, GetByte, ...), and also becomes unready when the ring is flushed or resized.
    /// Never read from it or reset it: it belongs to the object. The same handle is returned
    /// until Deinstall; Deinstall makes it ready once more, so a wait in progress ends (a
    /// following Read reports CERR_NOT_OPEN), and then closes it. Ask again after the next
    /// open. Remove it from an epoll set before Deinstall.
    /// @return the descriptor or handle as an integer; -1 when the port is not open, on
    ///         Windows in synchronous mode (a comm handle does not signal arriving bytes), or
    ///         when no event could be made.
    std::intptr_t GetWaitHandle();

    // Checksums.
    /// One step of the CRC-16 with polynomial 0x1021, most significant bit first, no final
    /// XOR: feed each byte with the previous result; the start value is the caller's. Over
    /// "123456789" from 0 it gives 0x31C3, from 0xFFFF 0x29B1. Only the low 8 bits of @p byte
    /// count. Needs no port; any thread.
    unsigned short CrcCCIT(unsigned short crc, unsigned short byte);
    /// CRC-16 with the reflected polynomial 0xA001 (0x8005 bit-reversed), start value 0, no
    /// final XOR: "123456789" gives 0xBB3D. Null data gives 0. Needs no port; any thread.
    unsigned short Crc16(const unsigned char* data, unsigned long count);
    /// CRC-32 with polynomial 0x04C11DB7, NOT reflected, start value 0, no final XOR:
    /// "123456789" gives 0x89A1897F (not the 0xCBF43926 of the common reflected CRC-32). Null
    /// data gives 0. Needs no port; any thread.
    unsigned long Crc32(const unsigned char* data, unsigned long count);
    /// Block check: the 8-bit SUM of the bytes (modulo 256, not an XOR): "123456789" gives
    /// 0xDD. Null data gives 0. Needs no port; any thread.
    unsigned char Bcc(const unsigned char* data, unsigned long count);

    // Receive ring.
    /// Stores bytes in the receive ring as the reader thread does, with its notifications and
    /// overrun rule. Works only on an open asynchronous port; otherwise does nothing. Any
    /// thread.
    void Enqueue(const unsigned char* data, unsigned long count);
    /// The next unread byte ahead, without taking it: successive calls walk through the unread
    /// bytes; any read puts the walk back at the first unread byte. Any thread.
    /// @return CERR_NONE; CERR_NO_DATA when nothing is ahead or the port is not an open
    ///         asynchronous one; CERR_NO_BUFFER for a null @p out.
    int PeekChar(unsigned char* out);
    /// Unread bytes in the ring; 0 unless the port is open and asynchronous. Any thread.
    unsigned long BytesInReceiveBuffer();
    /// 1 when the ring holds no unread byte (or the port is not open and asynchronous), else 0.
    int IsReceiveBufferEmpty();
    /// Discards the ring's unread bytes (not the driver's: PurgeRcvBuffer()). Any thread.
    void FlushReceiveBuffer();
    /// Gives the ring new storage for @p size bytes, discarding what it held. An asynchronous
    /// open sets 4096 again and Deinstall() frees the storage, so call it AFTER the open. Any
    /// thread.
    /// @return CERR_NONE; CERR_BUFFER_SIZE for 0 (nothing changes); CERR_NO_BUFFER when the
    ///         storage cannot be had (the ring then keeps nothing, notifications still come).
    int SetBufferSize(unsigned long size);
    /// The window told about received chunks (WM_COMM_RXCHAR) and a full ring
    /// (WM_COMM_BUFFER_OVERLOAD); null for none (the default). On Windows an HWND; on Linux a
    /// commapi::MessageTarget, whose PostCommMessage runs on the reader thread and must not
    /// block. Deinstall() clears it, also after a failed open: set it again before each use.
    void SetHWND(commapi::HWND window);
    /// The message id posted for each received chunk (default WM_COMM_RXCHAR); kept by
    /// Deinstall().
    void Set_WM_COMM_RXCHAR(unsigned int id);
    /// The message id posted when the ring becomes full (default WM_COMM_BUFFER_OVERLOAD);
    /// kept by Deinstall().
    void Set_WM_COMM_BUFFER_OVERLOAD(unsigned int id);
    /// How long an asynchronous Read waits for its first byte, in milliseconds: 0 (the
    /// default) does not wait. Cleared by Deinstall().
    void SetAsyncTimeOut(unsigned long milliseconds);
    /// Bytes lost to overruns of the receive ring since construction or the last
    /// ResetRingBytesLost(), counted whether or not a window is told. An overrun loses every
    /// unread byte at once (the ring then holds only the byte that overran it). Any thread,
    /// either mode; a synchronous port has no ring and loses nothing there. Closing keeps it.
    unsigned long GetRingBytesLost();
    /// Sets the lost-bytes count back to 0. Any thread, either mode.
    void ResetRingBytesLost();
    /// Lossless receive, off by default. While it is on, the reader thread stops taking bytes
    /// from the driver as long as the receive ring has no room for them, instead of overrunning
    /// the ring: nothing is lost in the ring, GetRingBytesLost() stays as it is and no
    /// WM_COMM_BUFFER_OVERLOAD is posted; WM_COMM_RXCHAR still announces every chunk stored.
    /// The reader takes bytes again as soon as callers make room (a read, a flush or a new
    /// size). Meanwhile the bytes wait in the driver's input queue, and when that is full the
    /// line's flow control (RTS/CTS, when enabled) holds the sender back.
    ///
    /// The trade-off: a reader that waits moves the risk of loss from the ring to the driver.
    /// Without hardware flow control a real UART keeps receiving while its queue is full, and
    /// what it cannot hold is lost there (ClearCommError and GetErrors() report CE_RXOVER or
    /// CE_OVERRUN); a sender that is held back waits for the slowest reader. Bytes handed to
    /// Enqueue() by other threads still follow the overrun rules. Any thread, at any time, also
    /// while the port is open; Deinstall() keeps the setting.
    /// @param enable non-zero turns it on, 0 off.
    /// @return CERR_NONE.
    int SetReceiveBackPressure(int enable);
    /// @return 1 while lossless receive is on (SetReceiveBackPressure()), else 0.
    int GetReceiveBackPressure() const;

protected:
    /// The asynchronous write behind Write(): an overlapped write that the caller waits for.
    /// Virtual, for derived classes. @return CERR_NONE (also when the write time-out cut it
    /// short; m_numWritten has the count) or CERR_WRITE.
    virtual int WriteAsync(const unsigned char* data, unsigned long count);
    /// Reads at most @p max of the bytes the driver already holds, without waiting for more;
    /// *count gets the number read (0 on failure). Always CERR_NONE.
    int ReadFromSys(unsigned char* buffer, unsigned long max, unsigned long* count);
    /// Takes at most @p max bytes from the ring into @p buffer, waiting as SetAsyncTimeOut()
    /// says; @p count gets the number taken.
    void ReadQueue(unsigned char* buffer, unsigned long max, unsigned long& count);

    // Members in declaration order; flags are 32-bit ints used as booleans. Those the reader
    // thread shares with callers without the lock are atomic.
    /// @name Object state
    /// Kept for derived classes; read them, and change them only as the member functions do.
    ///@{

    /// The object's state, in the library's own layout; the member functions above are the
    /// way to use it.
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
    ///@}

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
    // A COMMS_FLOW_* mode; kept across closes, applied by every open and reconfiguration.
    std::int32_t m_flowControl;
    // Signalled exactly while the ring holds unread bytes (changed under m_cs), once a caller
    // asked for GetWaitHandle in asynchronous mode; null until then and after Deinstall.
    commapi::HANDLE m_rxReady;
    // Lossless receive: the reader waits on m_rxRoom (made by the reader when it first has to
    // wait) for room in the ring, counted in m_roomWaiters under m_cs.
    std::atomic<std::int32_t> m_backPressure;
    std::atomic<commapi::HANDLE> m_rxRoom;
    std::int32_t m_roomWaiters;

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
    // With fitOnly, stores no more than the ring has room for and posts no overload: stored
    // gets the bytes taken (all of them when the ring has no storage).
    RingWake StoreChunk(const unsigned char* data, unsigned long count, bool fitOnly = false,
                        unsigned long* stored = nullptr);
    // The reader's share of the ring under back-pressure: waits while the ring is full, having
    // first delivered a wake owed to a waiting ring read. The room it may fill (at most max),
    // or 0 once the reader is asked to stop.
    unsigned long WaitForRoom(unsigned long max, bool& wakeOwed);
    // Under m_cs: the ring's free slots (max when it has no storage to fill).
    unsigned long FreeSlots(unsigned long max) const;
    // Under m_cs: whether a reader waiting for room should be woken now.
    bool RoomWakeDue() const;
    void Gen_crc_32_table();
    // Under m_cs: takes up to max unread bytes in at most two block copies.
    unsigned long TakeFromRing(unsigned char* buffer, unsigned long max);
};
