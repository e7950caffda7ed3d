// The far end of the pty for the side-by-side benchmark: far_end <role> <master fd> [parameter]
//   bulk <fd> <bytes>   sends the bytes at full speed
//   echo <fd>           sends back whatever arrives
//   line <fd> <rate>    sends rate bytes per second in small paced writes
//   quiet <fd>          sends nothing
// It starts when a line arrives on stdin and stops when stdin closes.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fd_write.h"

namespace {

bool StdinClosed(int waitMs) {
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, waitMs) <= 0) {
        return false;
    }
    char c;
    return ::read(0, &c, 1) <= 0;
}

void Bulk(int fd, long total) {
    std::vector<unsigned char> chunk(4096);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<unsigned char>(i * 7);
    }
    for (long sent = 0; sent < total;) {
        const long n = std::min<long>(total - sent, static_cast<long>(chunk.size()));
        if (!WriteAllToFd(fd, chunk.data(), static_cast<std::size_t>(n))) {
            return;
        }
        sent += n;
    }
    while (!StdinClosed(-1)) {
    }
}

void Echo(int fd) {
    unsigned char buffer[256];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                WriteAllToFd(fd, buffer, static_cast<std::size_t>(n));
            }
        } else if (fds[0].revents) {
            return;
        }
    }
}

// A UART delivers the bytes evenly; the pty gets them in writes of kPiece bytes on schedule.
void Line(int fd, long rate) {
    constexpr long kPiece = 32;
    std::vector<unsigned char> piece(kPiece, 'L');
    const auto every = std::chrono::duration<double>(static_cast<double>(kPiece) / rate);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(every);
        if (!WriteAllToFd(fd, piece.data(), piece.size())) {
            return;
        }
        if (StdinClosed(0)) {
            return;
        }
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s bulk|echo|line|quiet <master fd> [parameter]\n", argv[0]);
        return 2;
    }
    const std::string role = argv[1];
    const int fd = std::atoi(argv[2]);
    char go[64];
    if (!std::fgets(go, sizeof go, stdin)) {
        return 0;
    }
    if (role == "bulk") {
        Bulk(fd, argc > 3 ? std::atol(argv[3]) : 16L << 20);
    } else if (role == "echo") {
        Echo(fd);
    } else if (role == "line") {
        Line(fd, argc > 3 ? std::atol(argv[3]) : 11520);
    } else {
        while (!StdinClosed(-1)) {
        }
    }
    return 0;
}
