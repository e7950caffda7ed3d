#pragma once
// SIGINT, SIGTERM and SIGHUP as a readable descriptor, so the program ends through its normal
// path and its port entry is removed.

class ExitSignals {
public:
    // Blocks the signals in the calling thread (and the threads it starts later), so call it
    // first in main.
    ExitSignals();
    ~ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Readable once one of the signals came.
    int fd() const { return m_fd; }
    // The signal that came, or 0; consumes it.
    int Take();

private:
    int m_fd = -1;
};
