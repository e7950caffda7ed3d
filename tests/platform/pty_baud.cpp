// Kernel termios only: <termios.h> cannot share this file.

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "pty_baud.h"

unsigned SlaveBaud(int masterFd) {
    struct termios2 tio {};
    return ioctl(masterFd, TCGETS2, &tio) == 0 ? tio.c_ospeed : 0;
}
