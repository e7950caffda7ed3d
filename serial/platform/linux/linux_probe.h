#pragma once
// What a device node is, and who holds its lock, found without opening it.

#include <sys/stat.h>
#include <sys/types.h>

namespace commapi::linux_detail {

// A pseudo-terminal slave (majors 136 to 143).
bool IsPseudoTerminalSlave(const struct stat& st);

// A character device of the tty class, whether or not hardware is behind it. Without sysfs
// there is nothing to ask, and any character device passes.
bool IsTtyClass(dev_t device);

// A tty that a driver binds to a device: a UART the kernel found, a USB adapter. Virtual
// consoles, /dev/tty and other character devices have no device behind them in sysfs. Without
// sysfs any character device passes.
bool IsDriverTty(dev_t device);

// The process holding the flock that an open takes on this node, as /proc/locks shows it: -1
// when no lock is held, 0 when one is but its holder is not shown.
long LockHolder(const struct stat& st);

}  // namespace commapi::linux_detail
