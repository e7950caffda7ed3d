/*
 * Derives the raw settings from those tcgetattr() reports, so fields that raw mode leaves alone
 * keep the terminal's values.
 */
#include "raw_tty.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int OpenRawTty(const std::string& path, termios& tio) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open");
        return -1;
    }
    tio = termios{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B115200);
    tio.c_cflag |= CLOCAL | CREAD;
    return fd;
}
