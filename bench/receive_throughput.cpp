// Receive throughput through a pseudo-terminal, and what the reading costs in CPU time.
//
//   receive_throughput comms [megabytes]       the library's asynchronous reader
//   receive_throughput reader <megabytes> <command...>
//                                              another program reading the same stream: the
//                                              command gets the slave's path and the byte count
//                                              appended and prints its own figures
//   receive_throughput idle [seconds]          CPU an open asynchronous port costs while idle
//
// The sender writes from the master side as fast as the pty takes it. For the library, the
// reader's CPU is the process's less that of the sender and of the consumer draining the ring
// (the main thread), so it holds the reader thread and any helper the platform layer used.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "comms.h"

namespace {

constexpr int kComNumber = 200;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A pty whose slave is published as COM<kComNumber> in a private port directory.
class Pty {
public:
    Pty() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            std::perror("posix_openpt");
            std::exit(1);
        }
        char name[128];
        ptsname_r(m_master, name, sizeof name);
        m_slave = name;
        termios tio{};
        tcgetattr(m_master, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_master, TCSANOW, &tio);
        char dir[] = "/tmp/comms-bench-XXXXXX";
        m_dir = mkdtemp(dir);
        std::filesystem::create_symlink(m_slave, m_dir + "/COM" + std::to_string(kComNumber));
        setenv("COMMS_PORTS_DIR", m_dir.c_str(), 1);
    }
    ~Pty() {
        close(m_master);
        std::filesystem::remove_all(m_dir);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slave() const { return m_slave; }

    // Writes everything; returns the sender thread's CPU seconds.
    double Send(const std::vector<unsigned char>& bytes) const {
        const double start = ThreadCpuSeconds();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                std::perror("write to pty master");
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return ThreadCpuSeconds() - start;
    }

private:
    int m_master = -1;
    std::string m_slave;
    std::string m_dir;
};

std::vector<unsigned char> Stream(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<unsigned char>(i ^ (i >> 8) ^ (i >> 16));
    }
    return bytes;
}

class Counter final : public commapi::MessageTarget {
public:
    void PostCommMessage(commapi::UINT id, commapi::WPARAM wParam,
                         commapi::LPARAM) noexcept override {
        if (id == WM_COMM_RXCHAR) {
            chunks.fetch_add(1);
            bytes.fetch_add(wParam);
        } else if (id == WM_COMM_BUFFER_OVERLOAD) {
            overloads.fetch_add(1);
        }
    }
    std::atomic<unsigned long> chunks{0};
    std::atomic<unsigned long> bytes{0};
    std::atomic<unsigned long> overloads{0};
};

// Opens COM<kComNumber> asynchronously and waits until its reader is past its start delay.
bool OpenAndWaitForReader(CComms& port, Pty& pty, Counter& counter) {
    port.CurrPort(kComNumber - 1);
    port.SetHWND(&counter);
    const int result = port.Initialize();
    if (result != CERR_NONE) {
        std::fprintf(stderr, "cannot open the port asynchronously: %d\n", result);
        return false;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counter.bytes == 0 && std::chrono::steady_clock::now() < giveUp) {
        pty.Send({'P'});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port.FlushReceiveBuffer();
    return counter.bytes > 0;
}

int RunComms(std::size_t megabytes) {
    Pty pty;
    CComms port(1);
    Counter counter;
    if (!OpenAndWaitForReader(port, pty, counter)) {
        return 1;
    }
    const std::vector<unsigned char> sent = Stream(megabytes << 20);
    // Room for the whole stream, so a slow consumer cannot cost bytes.
    port.SetBufferSize(sent.size() + 4096);
    port.SetAsyncTimeOut(100);
    counter.bytes = 0;
    counter.chunks = 0;

    double senderCpu = 0;
    const double processBefore = ProcessCpuSeconds();
    const double consumerBefore = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] { senderCpu = pty.Send(sent); });
    std::vector<unsigned char> received;
    received.reserve(sent.size());
    std::vector<unsigned char> buffer(65536);
    int idlePolls = 0;
    while (received.size() < sent.size() && idlePolls < 50) {
        unsigned long count = 0;
        port.Read(buffer.data(), buffer.size(), count);
        received.insert(received.end(), buffer.begin(), buffer.begin() + count);
        idlePolls = count == 0 ? idlePolls + 1 : 0;
    }
    const auto end = std::chrono::steady_clock::now();
    const double consumerCpu = ThreadCpuSeconds() - consumerBefore;
    sender.join();
    const double readerCpu = ProcessCpuSeconds() - processBefore - consumerCpu - senderCpu;
    const double mb = static_cast<double>(sent.size()) / (1 << 20);
    const double wall = Seconds(end - start);
    std::printf("library   %8.1f MB/s   reader CPU %7.2f ms/MB   chunks %lu (avg %.0f B)   %s\n",
                mb / wall, readerCpu * 1000 / mb, counter.chunks.load(),
                counter.chunks ? static_cast<double>(counter.bytes) / counter.chunks : 0.0,
                received == sent ? "complete, in order" : "DAMAGED");
    std::printf("          (sender %.2f ms/MB of CPU, not counted)\n", senderCpu * 1000 / mb);
    port.Deinstall();
    return received == sent ? 0 : 1;
}

int RunReader(std::size_t megabytes, char** command) {
    Pty pty;
    const std::vector<unsigned char> sent = Stream(megabytes << 20);
    std::vector<std::string> args;
    for (char** arg = command; *arg; ++arg) {
        args.emplace_back(*arg);
    }
    args.push_back(pty.slave());
    args.push_back(std::to_string(sent.size()));
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int ready[2];
    if (pipe(ready) != 0) {
        std::perror("pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(ready[1], 3);
        execvp(argv[0], argv.data());
        std::perror("execvp");
        _exit(127);
    }
    close(ready[1]);
    // The reader says it has opened the port by writing one byte to descriptor 3.
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1) {
        std::fprintf(stderr, "the reader did not start\n");
    }
    close(ready[0]);
    pty.Send(sent);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int RunIdle(int seconds) {
    Pty pty;
    CComms port(1);
    Counter counter;
    if (!OpenAndWaitForReader(port, pty, counter)) {
        return 1;
    }
    const double processBefore = ProcessCpuSeconds();
    const double mainBefore = ThreadCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double process = ProcessCpuSeconds() - processBefore;
    // The two clocks tick separately: a difference below their resolution is no CPU at all.
    const double reader = std::max(0.0, process - (ThreadCpuSeconds() - mainBefore));
    std::printf("idle open port, %d s:   reader CPU %.1f ms   whole process %.1f ms\n", seconds,
                reader * 1000, process * 1000);
    port.Deinstall();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "comms";
    if (mode == "comms") {
        return RunComms(argc > 2 ? std::stoul(argv[2]) : 64);
    }
    if (mode == "reader" && argc > 3) {
        return RunReader(std::stoul(argv[2]), argv + 3);
    }
    if (mode == "idle") {
        return RunIdle(argc > 2 ? std::stoi(argv[2]) : 10);
    }
    std::fprintf(stderr, "usage: %s comms [MB] | reader MB command... | idle [seconds]\n", argv[0]);
    return 2;
}
