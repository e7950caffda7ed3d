#pragma once
// One serial stack under test, and the scenarios every stack runs the same way. A peer program
// opens its stack on the pty's slave, prints "ready", runs one scenario against the far end and
// prints one result line of key=value figures. CPU and context switches are the whole
// process's (getrusage), so helper threads of a stack count too.

#include <cstddef>
#include <memory>
#include <string>

class SerialStack {
public:
    virtual ~SerialStack() = default;
    // Opens the port at path (8N1, 115200 baud, raw); false with a message on stderr.
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    // Blocks until at least one byte came (the stack's own blocking read); 0 after about half
    // a second without any, negative on failure.
    virtual long ReadSome(unsigned char* buffer, std::size_t max) = 0;
    // Waits up to timeoutMs for bytes as the stack offers it; 0 when none came.
    virtual long WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) = 0;
    virtual bool WriteAll(const unsigned char* data, std::size_t count) = 0;
    // How long after opening the stack takes bytes (a reader's start delay), in ms.
    virtual int SettleMs() const { return 0; }
    // Open-and-close rounds worth timing (fewer when an open costs seconds).
    virtual int OpenCloseRounds() const { return 20; }
};

// Runs the scenario named by argv (see serial_peer.cpp) with the stack; the program's exit code.
int RunPeer(SerialStack& stack, int argc, char** argv);
