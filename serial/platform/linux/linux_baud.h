#pragma once
// Line speed through the kernel's arbitrary-rate interface. Kept apart because its kernel
// headers cannot share a translation unit with <termios.h>.

namespace commapi::linux_detail {

// Sets both directions to baud; false with errno set when the driver refuses it.
bool SetArbitraryBaud(int fd, unsigned baud);
// The output speed as a plain number; false when the interface is missing.
bool GetBaud(int fd, unsigned& baud);

}  // namespace commapi::linux_detail
