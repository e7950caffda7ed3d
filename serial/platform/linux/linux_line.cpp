// The DCB mapped onto termios and back, and the line set-up at open.

#include "platform/linux/linux_line.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "platform/linux/linux_baud.h"

namespace commapi {

using namespace linux_detail;

namespace {

// Translates a DCB into termios settings and back again on an open descriptor. SetCommState
// validates the DCB, edits a copy of the current termios, applies it, reads it back and rolls back
// if the driver did not take it; on success it stores the DCB in port->remembered under
// port->mutex. GetCommState starts from that stored DCB, or from defaults, and overwrites the
// fields termios can answer for. Rates in the table travel inside termios, while other rates need
// SetArbitraryBaud after tcsetattr.
struct StandardSpeed {
    unsigned baud;
    speed_t code;
};

// Being listed here decides how a rate is set and restored: 9600 goes in as B9600, while 250000 is
// absent and takes the SetArbitraryBaud route.
constexpr StandardSpeed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// A null result tells callers that termios alone cannot carry the rate. The pointer refers to the
// static table, so it stays valid.
const StandardSpeed* FindSpeedByBaud(unsigned baud) {
    for (const StandardSpeed& s : kSpeeds) {
        if (s.baud == baud) {
            return &s;
        }
    }
    return nullptr;
}

// Zero means the code has no table entry, so no rate is known.
unsigned BaudFromCode(speed_t code) {
    for (const StandardSpeed& s : kSpeeds) {
        if (s.code == code) {
            return s.baud;
        }
    }
    return 0;
}

// SetCommState compares these bits after applying them, so a driver that silently drops one is
// noticed.
constexpr tcflag_t kFrameBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;

// This also clears IXON, IXOFF and INPCK, so ApplyDcb has to call it before switching any of them
// on. CLOCAL ignores carrier and CREAD enables the receiver.
void MakeRaw(termios& tio) {
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | IUCLC | IMAXBEL | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    tio.c_cflag |= CLOCAL | CREAD;
    // Time-outs are done with poll, so reads never wait in the driver.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

// The ByteSize range is what keeps ApplyDcb's table index within bounds. Stop bits are limited to
// one or two because termios has a single CSTOPB flag for them.
bool ValidDcb(const DCB& dcb) {
    return dcb.BaudRate != 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 &&
           dcb.Parity <= SPACEPARITY &&
           (dcb.StopBits == ONESTOPBIT || dcb.StopBits == TWOSTOPBITS) &&
           // Linux has no DSR flow control, DTR handshake or RTS toggling for a plain tty.
           !dcb.fOutxDsrFlow && dcb.fDtrControl != DTR_CONTROL_HANDSHAKE &&
           dcb.fRtsControl != RTS_CONTROL_TOGGLE;
}

// Needs a DCB that passed ValidDcb. The speed is left to the caller, and control flags outside the
// frame bits mostly survive from the termios passed in.
void ApplyDcb(const DCB& dcb, termios& tio) {
    MakeRaw(tio);
    tio.c_cflag &= ~kFrameBits;
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // A ByteSize of 7 gives index 2, which is CS7.
    tio.c_cflag |= kSizes[dcb.ByteSize - 5];
    if (dcb.StopBits == TWOSTOPBITS) {
        tio.c_cflag |= CSTOPB;
    }
    switch (dcb.Parity) {
        case ODDPARITY:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            tio.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            // CMSPAR makes the parity bit constant: with PARODD it is 1 (mark), without it 0
            // (space).
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (dcb.fParity) {
        tio.c_iflag |= INPCK;
    }
    // CRTSCTS covers both directions with one flag, so asking for either CTS or RTS flow control
    // turns on both.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
        tio.c_cflag |= CRTSCTS;
    }
    if (dcb.fOutX) {
        tio.c_iflag |= IXON;
    }
    if (dcb.fInX) {
        tio.c_iflag |= IXOFF;
    }
    // A zero character keeps the one already in termios.
    if (dcb.XonChar) {
        tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    }
    if (dcb.XoffChar) {
        tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    }
}

void SetModemLine(int fd, int line, bool raised) {
    // A pseudo-terminal has no modem lines; that must not fail the line set-up.
    ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

// The fallback handles a rate GetBaud cannot supply; the result is 0 when the speed code is not in
// the table either.
unsigned ReadBaud(int fd, const termios& tio) {
    unsigned baud = 0;
    if (GetBaud(fd, baud) && baud != 0) {
        return baud;
    }
    return BaudFromCode(cfgetospeed(&tio));
}

// Stands in until a SetCommState has succeeded. When the modem lines cannot be read, DTR and RTS
// are both reported as enabled.
DCB DefaultDcb(int fd) {
    DCB dcb{};
    dcb.fTXContinueOnXoff = 1;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    int lines = 0;
    const bool known = ioctl(fd, TIOCMGET, &lines) == 0;
    dcb.fDtrControl = !known || (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = !known || (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    return dcb;
}

// Fills what termios knows; the rest keeps the remembered values. A pseudo-terminal's frame
// is what the caller set, since the kernel keeps none for it.
void ReadDcb(const termios& tio, unsigned baud, bool virtualFrame, DCB& dcb) {
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = baud;
    dcb.fBinary = 1;
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    const bool hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    const bool rememberedFlow = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    // One termios flag cannot tell which direction was asked for, so the remembered pair stays
    // while it agrees. With CTS flow on and RTS merely enabled, CRTSCTS is set, both sides are
    // true and the pair is reported unchanged.
    if (hardwareFlow != rememberedFlow) {
        dcb.fOutxCtsFlow = hardwareFlow ? 1 : 0;
        dcb.fRtsControl = hardwareFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    }
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    // SetCommState forces 8 bits without parity on a pty, so reading on would turn a remembered 7E
    // into 8N.
    if (virtualFrame) {
        return;
    }
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            dcb.ByteSize = 5;
            break;
        case CS6:
            dcb.ByteSize = 6;
            break;
        case CS7:
            dcb.ByteSize = 7;
            break;
        default:
            dcb.ByteSize = 8;
            break;
    }
    if (!(tio.c_cflag & PARENB)) {
        dcb.Parity = NOPARITY;
    } else if (tio.c_cflag & CMSPAR) {
        dcb.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    } else {
        dcb.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    }
}

}  // namespace

namespace linux_detail {

// Speed, character size and parity mode stay as they were found.
bool PrepareLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    MakeRaw(tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The settings are captured by value and the descriptor is passed in at restore time.
// OpenExclusive treats an empty function as failure.
std::function<void(int fd)> SaveLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return {};
    }
    unsigned baud = 0;
    // An unreadable rate does not fail the save; 0 makes the restore rely on termios alone.
    if (!GetBaud(fd, baud)) {
        baud = 0;
    }
    return [tio, baud](int line) {
        tcsetattr(line, TCSANOW, &tio);
        // termios alone cannot carry a rate outside the standard table.
        if (baud != 0 && !FindSpeedByBaud(baud)) {
            SetArbitraryBaud(line, baud);
        }
    };
}

}  // namespace linux_detail

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (!dcb) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    termios tio{};
    if (tcgetattr(port->fd, &tio) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    DCB result{};
    bool remembered = false;
    {
        // The lock keeps a concurrent SetCommState from changing the remembered DCB during the
        // copy.
        std::lock_guard lock(port->mutex);
        remembered = port->remembered.valid;
        result = remembered ? port->remembered.dcb : DefaultDcb(port->fd);
    }
    // A pty nobody has configured has no frame to remember, so its size and parity are then read
    // from termios.
    ReadDcb(tio, ReadBaud(port->fd, tio), port->pseudoTerminal && remembered, result);
    *dcb = result;
    return TRUE;
}

BOOL SetCommState(HANDLE handle, DCB* dcb) {
    std::shared_ptr<PortObject> port = FindPort(handle);
    if (!port) {
        return FALSE;
    }
    if (!dcb || !ValidDcb(*dcb)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const int fd = port->fd;
    termios old{};
    if (tcgetattr(fd, &old) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    // Taken before any change, because a rollback may need a rate the old termios cannot express.
    const unsigned oldBaud = ReadBaud(fd, old);
    termios tio = old;
    ApplyDcb(*dcb, tio);
    if (port->pseudoTerminal) {
        // Asked for anything else, the kernel would refuse the whole change.
        tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB)) | CS8;
    }
    // Without a table entry the copy keeps its old speed for now, and the new rate is set after
    // tcsetattr.
    const StandardSpeed* standard = FindSpeedByBaud(dcb->BaudRate);
    if (standard) {
        cfsetispeed(&tio, standard->code);
        cfsetospeed(&tio, standard->code);
        // The C library sets no input rate bits; the arbitrary input rate a previous call left
        // there would stay in force. Without them the driver runs input at the output rate.
        tio.c_cflag &= ~CIBAUD;
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    termios now{};
    // tcsetattr reports success if it could make any of the changes, so the frame is read back and
    // compared. The rate goes first so that the check sees the final state.
    const bool applied = (standard || SetArbitraryBaud(fd, dcb->BaudRate)) &&
                         tcgetattr(fd, &now) == 0 &&
                         (now.c_cflag & kFrameBits) == (tio.c_cflag & kFrameBits);
    if (!applied) {
        // The driver cannot run the line like that: leave it as it was rather than half set.
        tcsetattr(fd, TCSANOW, &old);
        // A standard rate already came back with the old termios.
        if (oldBaud && !FindSpeedByBaud(oldBaud)) {
            SetArbitraryBaud(fd, oldBaud);
        }
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Handshake mode counts as raised too. The lines are touched after the settings have been
    // accepted, so a rejected DCB leaves them alone.
    SetModemLine(fd, TIOCM_RTS, dcb->fRtsControl != RTS_CONTROL_DISABLE);
    SetModemLine(fd, TIOCM_DTR, dcb->fDtrControl != DTR_CONTROL_DISABLE);
    std::lock_guard lock(port->mutex);
    // Stored last, so a failed call leaves the earlier DCB in place for GetCommState.
    port->remembered.dcb = *dcb;
    port->remembered.valid = true;
    return TRUE;
}

}  // namespace commapi
