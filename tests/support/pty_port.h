#pragma once
// Pseudo-terminals published as COM ports in a private port directory, for tests that drive the
// serial library against a real tty.

#include <termios.h>

#include <cstddef>
#include <string>
#include <vector>

// A temporary port directory, set as COMMS_PORTS_DIR for this process while it lives.
class PortsDir {
public:
    PortsDir();
    ~PortsDir();
    PortsDir(const PortsDir&) = delete;
    PortsDir& operator=(const PortsDir&) = delete;

    const std::string& path() const { return m_path; }
    // Publishes target as COM<number> (a symbolic link).
    void Map(int number, const std::string& target) const;
    void Unmap(int number) const;

private:
    std::string m_path;
    std::string m_oldValue;
    bool m_hadOldValue = false;
};

// The master side of a pty whose slave is mapped as COM<number>. The test holds the master; the
// library under test opens the slave through the port name.
class PtyPort {
public:
    PtyPort(const PortsDir& dir, int number);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int number() const { return m_number; }
    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    // "COM<number>".
    std::string name() const;

    // Reads from the master until count bytes came or timeoutMs passed without a byte.
    std::vector<unsigned char> Read(std::size_t count, int timeoutMs = 2000);
    // Everything that arrives within quietMs.
    std::vector<unsigned char> Drain(int quietMs = 100);
    void Write(const std::vector<unsigned char>& bytes);
    // The slave's line settings, as seen from the master.
    termios SlaveTermios() const;
    // Closes the master: the cable is pulled.
    void Close();

private:
    const PortsDir& m_dir;
    int m_number;
    int m_master = -1;
    std::string m_slavePath;
};
