#pragma once
// A pseudo-terminal whose slave is set up like the robot's line (115200 baud, 8N1, raw).

#include <memory>
#include <string>

class PtyDevice {
public:
    // nullptr with error filled when the pty cannot be made.
    static std::unique_ptr<PtyDevice> Open(std::string& error);
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // Non-blocking; what the program on the slave side writes arrives here.
    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }

private:
    PtyDevice() = default;

    int m_master = -1;
    // Held open so the master never sees a hang-up while the panel reconnects.
    int m_slaveKeeper = -1;
    std::string m_slavePath;
};
