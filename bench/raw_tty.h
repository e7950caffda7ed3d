#pragma once
// Opening a tty by hand for the stacks that read it with plain termios.

#include <termios.h>

#include <string>

// Opens path for reading and writing (not as the controlling terminal) and fills tio with its
// settings made raw, 115200 baud, receiver on, modem lines ignored; the caller sets the read
// wait and applies them. -1 with a message on stderr when it does not open.
int OpenRawTty(const std::string& path, termios& tio);
