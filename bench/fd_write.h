#pragma once
// Writing a whole buffer to a POSIX file descriptor, for the benchmark programs.

#include <cstddef>

// Writes all count bytes to fd, retrying after interrupts and partial writes; on a
// non-blocking fd that is full it waits (up to 0.1 s at a time) until it takes more.
// False when a write fails or takes nothing.
bool WriteAllToFd(int fd, const unsigned char* data, std::size_t count);
