// Kernel termios only: <termios.h> cannot share this file.

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "pty_baud.h"

unsigned SlaveBaud(int masterFd) {
    return SlaveSpeedsOf(masterFd).output;
}

SlaveSpeeds SlaveSpeedsOf(int masterFd) {
    struct termios2 tio {};
    if (ioctl(masterFd, TCGETS2, &tio) != 0) {
        return {};
    }
    return {tio.c_ispeed, tio.c_ospeed};
}
