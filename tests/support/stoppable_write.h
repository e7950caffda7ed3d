#pragma once
// Feeding a pty master from a sender thread that the test can call off: a port that is closed,
// held back or stuck must not keep the test in a write to a full pty.

#include <atomic>
#include <cstddef>
#include <vector>

// Writes bytes to fd whenever it takes more, until all went or stop is set; returns how many
// went. A blocking fd can still hold one write that the pty takes only in part.
std::size_t WriteUntilStopped(int fd, const std::vector<unsigned char>& bytes,
                              const std::atomic<bool>& stop);
