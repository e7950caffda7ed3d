#pragma once
// The simulator without a window: one line per decoded command on out.

#include <cstdio>

class ExitSignals;
class PtyDevice;

// Runs until SIGINT, SIGTERM or SIGHUP; then prints a summary line. Returns the exit status.
int RunHeadless(const PtyDevice& pty, ExitSignals& exitSignals, std::FILE* out);
