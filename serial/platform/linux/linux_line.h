#pragma once
// Line set-up shared by the open and the line-state calls.

#include <functional>

#include "platform/linux/linux_handles.h"

namespace commapi::linux_detail {

// Raw binary mode that never waits for carrier; false with errno set on failure.
bool PrepareLine(int fd);

// The line's settings as they are now, as a call that puts them back; empty with errno set
// when they cannot be read.
std::function<void(int fd)> SaveLine(int fd);

// Takes the current line error counters as the base for ClearCommError's deltas.
void ResetErrorCounters(PortObject& port);

}  // namespace commapi::linux_detail
