// libserialport side by side with the others: libserialport_peer <scenario> <port> [parameter]
// The library opens only ports the system lists as serial devices, and a pty is not one, so
// side_by_side.py runs this program in a private mount namespace with the pty bound over a
// serial device's name, and with modem_line_shim answering the modem-line requests a pty
// refuses.

#include <libserialport.h>

#include <cstdio>
#include <string>

#include "serial_peer.h"

namespace {

constexpr unsigned kReadSomeMs = 500;

class LibSerialPortStack final : public SerialStack {
public:
    ~LibSerialPortStack() override { Close(); }

    bool Open(const std::string& path) override {
        if (!Check(sp_get_port_by_name(path.c_str(), &m_port), "sp_get_port_by_name")) {
            m_port = nullptr;
            return false;
        }
        if (!Check(sp_open(m_port, SP_MODE_READ_WRITE), "sp_open")) {
            sp_free_port(m_port);
            m_port = nullptr;
            return false;
        }
        return Check(sp_set_baudrate(m_port, 115200), "sp_set_baudrate") &&
               Check(sp_set_bits(m_port, 8), "sp_set_bits") &&
               Check(sp_set_parity(m_port, SP_PARITY_NONE), "sp_set_parity") &&
               Check(sp_set_stopbits(m_port, 1), "sp_set_stopbits") &&
               Check(sp_set_flowcontrol(m_port, SP_FLOWCONTROL_NONE), "sp_set_flowcontrol");
    }
    void Close() override {
        if (m_port != nullptr) {
            sp_close(m_port);
            sp_free_port(m_port);
            m_port = nullptr;
        }
    }
    long ReadSome(unsigned char* buffer, std::size_t max) override {
        return sp_blocking_read_next(m_port, buffer, max, kReadSomeMs);
    }
    long WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) override {
        return sp_blocking_read_next(m_port, buffer, max, static_cast<unsigned>(timeoutMs));
    }
    bool WriteAll(const unsigned char* data, std::size_t count) override {
        // A timeout of 0 waits as long as it takes.
        return sp_blocking_write(m_port, data, count, 0) == static_cast<int>(count);
    }

private:
    static bool Check(sp_return result, const char* what) {
        if (result == SP_OK) {
            return true;
        }
        char* message = sp_last_error_message();
        std::fprintf(stderr, "%s: %d %s\n", what, static_cast<int>(result),
                     message != nullptr ? message : "");
        sp_free_error_message(message);
        return false;
    }

    sp_port* m_port = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    LibSerialPortStack stack;
    return RunPeer(stack, argc, argv);
}
