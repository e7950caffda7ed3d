// The C and C++ stacks side by side: a plain termios read loop (the floor), the two-thread
// floor (a reader thread and a ring, two_thread_floor.h), this library synchronous and
// asynchronous (comms-async-bp: with back-pressure), and Asio when built with it.
// (libserialport has its own program.)
//   native_peers <stack> <scenario> <slave path> [parameter]
// The library's stacks open COM200, which the driver publishes in $COMMS_PORTS_DIR.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "comms.h"
#include "fd_write.h"
#include "raw_tty.h"
#include "serial_peer.h"
#include "two_thread_floor.h"

#ifdef PEER_WITH_ASIO
#include <asio.hpp>
#endif

namespace {

constexpr int kReadSomeMs = 500;

// A plain termios read loop: what a hand-written reader costs, nothing underneath. Reads of
// data that is coming block in read() itself (VMIN 1); only the timed wait uses VTIME.
class FloorStack final : public SerialStack {
public:
    bool Open(const std::string& path) override {
        m_fd = OpenRawTty(path, m_tio);
        if (m_fd < 0) {
            return false;
        }
        m_vmin = m_vtime = -1;
        return SetWait(1, 0);
    }
    void Close() override {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    long ReadSome(unsigned char* buffer, std::size_t max) override {
        return SetWait(1, 0) ? Read(buffer, max) : -1;
    }
    long WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) override {
        // VMIN 0 and VTIME: what came, or nothing once the time (0.1 s steps) is up.
        return SetWait(0, std::min(255, (timeoutMs + 99) / 100)) ? Read(buffer, max) : -1;
    }
    bool WriteAll(const unsigned char* data, std::size_t count) override {
        return WriteAllToFd(m_fd, data, count);
    }

private:
    bool SetWait(int vmin, int vtime) {
        if (vmin == m_vmin && vtime == m_vtime) {
            return true;
        }
        m_tio.c_cc[VMIN] = static_cast<cc_t>(vmin);
        m_tio.c_cc[VTIME] = static_cast<cc_t>(vtime);
        m_vmin = vmin;
        m_vtime = vtime;
        return tcsetattr(m_fd, TCSANOW, &m_tio) == 0;
    }
    long Read(unsigned char* buffer, std::size_t max) {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, max);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n;
        }
    }

    int m_fd = -1;
    termios m_tio{};
    int m_vmin = -1;
    int m_vtime = -1;
};

char g_mode[] = "COM200: baud=115200 parity=N data=8 stop=1";

class CommsStack final : public SerialStack {
public:
    // lossless: asynchronous with back-pressure, so the reader waits for room in the ring.
    explicit CommsStack(bool async, bool lossless = false)
        : m_async(async || lossless), m_lossless(lossless) {}

    bool Open(const std::string&) override {
        m_port = std::make_unique<CComms>(m_async ? 1 : 0);
        m_port->SetReceiveBackPressure(m_lossless ? 1 : 0);
        const int result = m_port->SetCommPort(g_mode);
        if (result != CERR_NONE) {
            std::fprintf(stderr, "SetCommPort: %d\n", result);
            return false;
        }
        m_waitMs = -1;
        return true;
    }
    void Close() override { m_port.reset(); }
    long ReadSome(unsigned char* buffer, std::size_t max) override {
        return WaitRead(buffer, max, kReadSomeMs);
    }
    long WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) override {
        SetWait(timeoutMs);
        unsigned long got = 0;
        const int result = m_port->Read(buffer, max, got);
        if (result != CERR_NONE && result != CERR_READ_PARTIAL && result != CERR_READ_NONE) {
            return -1;
        }
        return static_cast<long>(got);
    }
    bool WriteAll(const unsigned char* data, std::size_t count) override {
        return m_port->Write(data, count) == CERR_NONE && m_port->GetNumWritten() == count;
    }
    // The reader drops what arrives during its first second.
    int SettleMs() const override { return m_async ? 1200 : 0; }
    int OpenCloseRounds() const override { return m_async ? 2 : 20; }

private:
    void SetWait(int timeoutMs) {
        if (timeoutMs == m_waitMs) {
            return;
        }
        m_waitMs = timeoutMs;
        if (m_async) {
            m_port->SetAsyncTimeOut(static_cast<unsigned long>(timeoutMs));
        } else {
            // Returns at once with what is there, or with the first byte to come in time.
            commapi::COMMTIMEOUTS t{commapi::MAXDWORD, commapi::MAXDWORD,
                                    static_cast<commapi::DWORD>(timeoutMs), 0, 0};
            m_port->SetTimeOut(&t);
        }
    }

    const bool m_async;
    const bool m_lossless;
    std::unique_ptr<CComms> m_port;
    int m_waitMs = -1;
};

#ifdef PEER_WITH_ASIO
// Asio's blocking read_some for data that is coming; a timed wait is an asynchronous read
// raced against a timer, as Asio has no timed blocking read.
class AsioStack final : public SerialStack {
public:
    bool Open(const std::string& path) override {
        asio::error_code error;
        m_port = std::make_unique<asio::serial_port>(m_io);
        m_port->open(path, error);
        if (error) {
            std::fprintf(stderr, "asio open: %s\n", error.message().c_str());
            return false;
        }
        m_port->set_option(asio::serial_port_base::baud_rate(115200));
        m_port->set_option(asio::serial_port_base::character_size(8));
        m_port->set_option(asio::serial_port_base::parity(asio::serial_port_base::parity::none));
        m_port->set_option(
            asio::serial_port_base::stop_bits(asio::serial_port_base::stop_bits::one));
        m_port->set_option(
            asio::serial_port_base::flow_control(asio::serial_port_base::flow_control::none));
        return true;
    }
    void Close() override { m_port.reset(); }
    long ReadSome(unsigned char* buffer, std::size_t max) override {
        asio::error_code error;
        const std::size_t n = m_port->read_some(asio::buffer(buffer, max), error);
        return error ? -1 : static_cast<long>(n);
    }
    long WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) override {
        long got = 0;
        asio::steady_timer timer(m_io, std::chrono::milliseconds(timeoutMs));
        m_port->async_read_some(asio::buffer(buffer, max),
                                [&](const asio::error_code& error, std::size_t n) {
                                    got = error ? 0 : static_cast<long>(n);
                                    timer.cancel();
                                });
        timer.async_wait([&](const asio::error_code& error) {
            if (!error) {
                m_port->cancel();
            }
        });
        m_io.restart();
        m_io.run();
        return got;
    }
    bool WriteAll(const unsigned char* data, std::size_t count) override {
        asio::error_code error;
        asio::write(*m_port, asio::buffer(data, count), error);
        return !error;
    }

private:
    asio::io_context m_io;
    std::unique_ptr<asio::serial_port> m_port;
};
#endif

template <typename Stack, auto... kArguments>
std::unique_ptr<SerialStack> Make() {
    return std::make_unique<Stack>(kArguments...);
}

struct StackEntry {
    const char* name;
    std::unique_ptr<SerialStack> (*make)();
};

// Every stack this program runs, by the name side_by_side.py gives it. The two-thread floors
// take the ring's size and whether the reader waits for room.
const StackEntry kStacks[] = {
    {"floor", Make<FloorStack>},
    {"floor2-4k", Make<TwoThreadFloorStack, 4096, false>},
    {"floor2-64k", Make<TwoThreadFloorStack, 65536, false>},
    {"floor2-4k-bp", Make<TwoThreadFloorStack, 4096, true>},
    {"floor2-64k-bp", Make<TwoThreadFloorStack, 65536, true>},
    {"floor2-4k-poll", Make<TwoThreadFloorStack, 4096, false, true>},
    {"floor2-4k-bp-poll", Make<TwoThreadFloorStack, 4096, true, true>},
    {"comms-sync", Make<CommsStack, false>},
    {"comms-async", Make<CommsStack, true>},
    {"comms-async-bp", Make<CommsStack, true, true>},
#ifdef PEER_WITH_ASIO
    {"asio", Make<AsioStack>},
#endif
};

std::unique_ptr<SerialStack> MakeStack(const std::string& name) {
    for (const StackEntry& entry : kStacks) {
        if (name == entry.name) {
            return entry.make();
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<SerialStack> stack = argc > 1 ? MakeStack(argv[1]) : nullptr;
    if (!stack) {
        std::fprintf(stderr,
                     "unknown stack; usage: %s <stack> <scenario> <slave path> [parameter]\n",
                     argv[0]);
        return 2;
    }
    return RunPeer(*stack, argc - 1, argv + 1);
}
