// Faults over real pseudo-terminals: each row sets up a port, provokes the fault during or
// before a call, and checks the call's result code and that it came back in time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comms.h"
#include "pty_port.h"
#include "unprivileged.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = 142;

// What a row has to work with: its own port directory with a pty mapped as COM142.
struct Bench {
    PortsDir dir;
    PtyPort pty{dir, kPort};
    CComms port;

    int Open() {
        char mode[] = "COM142: baud=115200 parity=N data=8 stop=1";
        return port.SetCommPort(mode);
    }
};

struct FaultRow {
    const char* name;
    std::function<int(Bench&)> provoke;  // returns the call's result code
    int expected;
    std::chrono::seconds bound;
};

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

// Pulls the cable once the caller is surely blocked in its transfer.
std::thread PullAfter(PtyPort& pty, std::chrono::milliseconds delay) {
    return std::thread([&pty, delay] {
        std::this_thread::sleep_for(delay);
        pty.Close();
    });
}

int PulledMidRead(Bench& b) {
    if (b.Open() != CERR_NONE) {
        return -1;
    }
    std::thread puller = PullAfter(b.pty, std::chrono::milliseconds(200));
    unsigned char buffer[64];
    const int result = b.port.Read(buffer, sizeof buffer);  // waits up to a minute for bytes
    puller.join();
    return result;
}

int PulledMidWrite(Bench& b) {
    if (b.Open() != CERR_NONE) {
        return -1;
    }
    // Nobody reads the far end, so the pty's buffer fills and the write blocks.
    std::thread puller = PullAfter(b.pty, std::chrono::milliseconds(300));
    const std::vector<unsigned char> block(1 << 20, 'w');
    const int result = b.port.Write(block.data(), block.size());
    puller.join();
    return result;
}

int PulledBeforeWrite(Bench& b) {
    if (b.Open() != CERR_NONE) {
        return -1;
    }
    b.pty.Close();
    const unsigned char stop[] = {0x00, 0x00, 0x00, 0x00};
    return b.port.Write(stop, sizeof stop);
}

int MapAndOpen(Bench& b, const std::string& target) {
    b.dir.Map(kPort, target);
    return b.Open();
}

int RegularFile(Bench& b) {
    const std::string file = b.dir.path() + "/plain-file";
    std::ofstream(file) << "not a tty";
    return MapAndOpen(b, file);
}

int Folder(Bench& b) {
    const std::string folder = b.dir.path() + "/folder";
    mkdir(folder.c_str(), 0700);
    return MapAndOpen(b, folder);
}

int Fifo(Bench& b) {
    const std::string fifo = b.dir.path() + "/fifo";
    mkfifo(fifo.c_str(), 0600);
    return MapAndOpen(b, fifo);
}

int DevNull(Bench& b) {
    return MapAndOpen(b, "/dev/null");
}

int HeldByAnotherProgram(Bench& b) {
    const int holder = ::open(b.pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    if (holder < 0 || flock(holder, LOCK_EX | LOCK_NB) != 0) {
        return -1;
    }
    const int result = b.Open();
    ::close(holder);
    return result;
}

int HeldThenWriteOnDemand(Bench& b) {
    CComms other;
    if (other.SetCommPort(kPort - 1) != CERR_NONE) {
        return -1;
    }
    b.port.CurrPort(kPort - 1);
    const unsigned char stop = 0;
    return b.port.Write(&stop, 1);
}

int PermissionDenied(Bench& b) {
    OpenToEveryone(b.dir.path());
    chmod(b.pty.slavePath().c_str(), 0600);  // root's alone
    return RunAsNobody([&b] {
        const int result = b.Open();
        const bool denied = commapi::GetLastError() == commapi::ERROR_ACCESS_DENIED;
        int ports[4];
        // Listed all the same: the port exists, the user may only not open it.
        const bool listed = CComms::ListCommPorts(ports, 4) == 1 && ports[0] == kPort;
        return result == CERR_OPEN && denied && listed ? 0 : 1;
    });
}

void OnSignal(int) {}

// Signals every millisecond while a read waits out its time-out: the read still ends when the
// time-out says, with nothing read, and does not fail.
int SignalsDuringRead(Bench& b) {
    if (b.Open() != CERR_NONE) {
        return -1;
    }
    commapi::COMMTIMEOUTS timeouts{0, 0, 300, 0, 0};
    if (b.port.SetTimeOut(&timeouts) != CERR_NONE) {
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;  // no SA_RESTART: every blocking call sees EINTR
    struct sigaction old {};
    sigaction(SIGUSR1, &action, &old);
    const pthread_t reader = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    unsigned char buffer[8];
    const int result = b.port.Read(buffer, sizeof buffer);
    done = true;
    signaller.join();
    sigaction(SIGUSR1, &old, nullptr);
    return result;
}

// The same while a write blocks on a full pty that is then read empty.
int SignalsDuringWrite(Bench& b) {
    if (b.Open() != CERR_NONE) {
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    struct sigaction old {};
    sigaction(SIGUSR1, &action, &old);
    const pthread_t writer = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (!done) {
            b.pty.Drain(20);
        }
    });
    const std::vector<unsigned char> block(256 * 1024, 's');
    const int result = b.port.Write(block.data(), block.size());
    const bool whole = b.port.GetNumWritten() == block.size();
    done = true;
    signaller.join();
    reader.join();
    sigaction(SIGUSR1, &old, nullptr);
    return whole ? result : -2;
}

const FaultRow kRows[] = {
    {"PulledMidRead", PulledMidRead, CERR_READ, std::chrono::seconds(10)},
    {"PulledMidWrite", PulledMidWrite, CERR_WRITE, std::chrono::seconds(10)},
    {"PulledBeforeWrite", PulledBeforeWrite, CERR_WRITE, std::chrono::seconds(10)},
    {"RegularFile", RegularFile, CERR_OPEN, std::chrono::seconds(5)},
    {"Folder", Folder, CERR_OPEN, std::chrono::seconds(5)},
    {"Fifo", Fifo, CERR_OPEN, std::chrono::seconds(5)},
    {"DevNull", DevNull, CERR_OPEN, std::chrono::seconds(5)},
    {"HeldByAnotherProgram", HeldByAnotherProgram, CERR_OPEN, std::chrono::seconds(5)},
    {"HeldThenWriteOnDemand", HeldThenWriteOnDemand, CERR_NOT_OPEN, std::chrono::seconds(5)},
    {"PermissionDeniedAsUnprivilegedUser", PermissionDenied, 0, std::chrono::seconds(10)},
    {"SignalsDuringRead", SignalsDuringRead, CERR_READ_NONE, std::chrono::seconds(10)},
    {"SignalsDuringWrite", SignalsDuringWrite, CERR_NONE, std::chrono::seconds(20)},
};

class FaultOverPty : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultOverPty, GivesItsCodeInTime) {
    const FaultRow& row = GetParam();
    auto bench = std::make_unique<Bench>();
    const Clock::time_point start = Clock::now();
    const int result = row.provoke(*bench);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result, row.expected);
    EXPECT_LT(took, row.bound)
        << "took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultOverPty, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
