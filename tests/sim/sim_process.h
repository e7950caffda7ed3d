#pragma once
// The simulator as a child process with its output on pipes.

#include <sys/types.h>

#include <string>
#include <vector>

class SimProcess {
public:
    // Starts the program with args; the environment is this process's.
    SimProcess(const std::string& program, const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The next line of standard output without its newline; false when none came in timeoutMs
    // or the output ended.
    bool ReadLine(std::string& line, int timeoutMs = 5000);
    void Signal(int signal);
    // Waits for the end; the exit status, or 128 + signal.
    int Wait();
    // Everything on standard error so far (after Wait: all of it).
    std::string Errors();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outBuffer;
    std::string m_errBuffer;
    int m_status = -1;
};

// Waits until path exists (as anything, also a dangling link), up to timeoutMs.
bool WaitForPath(const std::string& path, int timeoutMs = 5000);
// Waits until path is gone, up to timeoutMs.
bool WaitForNoPath(const std::string& path, int timeoutMs = 5000);
