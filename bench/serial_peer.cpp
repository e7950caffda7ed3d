// The scenarios a peer runs. Arguments: <scenario> <slave path> [parameter]
//   bulk <path> <bytes>    receive a stream sent at full speed
//   echo <path> <rounds>   4-byte round trips through an echoing far end
//   line <path> <seconds>  receive a paced stream at the line's real rate
//   idle <path> <seconds>  the port open and nothing arriving: first asleep, then in a read
//   open <path>            open and close, repeatedly

#include "serial_peer.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Usage {
    double cpuMs;
    long switches;
    // Of those, the ones where the kernel took the processor away (a woken thread preempting
    // ours) rather than the thread going to sleep.
    long preempted;
};

Usage ProcessUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double cpu = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                       (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    return {cpu, u.ru_nvcsw + u.ru_nivcsw, u.ru_nivcsw};
}

Usage Since(const Usage& start) {
    const Usage now = ProcessUsage();
    return {now.cpuMs - start.cpuMs, now.switches - start.switches,
            now.preempted - start.preempted};
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void Ready(SerialStack& stack) {
    std::this_thread::sleep_for(std::chrono::milliseconds(stack.SettleMs()));
    std::printf("ready\n");
    std::fflush(stdout);
}

int Bulk(SerialStack& stack, long total) {
    std::vector<unsigned char> buffer(65536);
    Ready(stack);
    const Usage start = ProcessUsage();
    long got = 0;
    Clock::time_point first{}, last{};
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
    while (got < total && Clock::now() < giveUp) {
        const long n = stack.ReadSome(buffer.data(), buffer.size());
        if (n < 0) {
            return 1;
        }
        if (n == 0) {
            if (got > 0) {
                break;  // the stream is over: bytes were lost on the way
            }
            continue;
        }
        if (got == 0) {
            first = Clock::now();
        }
        got += n;
        last = Clock::now();
    }
    const Usage used = Since(start);
    std::printf("result bytes=%ld lost=%ld seconds=%.6f cpu_ms=%.3f switches=%ld\n", got,
                total - got, Seconds(last - first), used.cpuMs, used.switches);
    return 0;
}

int Echo(SerialStack& stack, int rounds) {
    const unsigned char ping[4] = {'p', 'i', 'n', 'g'};
    unsigned char pong[4];
    constexpr int kWarmUp = 100;
    std::vector<double> times;
    Ready(stack);
    Usage start{};
    for (int i = -kWarmUp; i < rounds; ++i) {
        if (i == 0) {
            start = ProcessUsage();
        }
        const Clock::time_point sent = Clock::now();
        if (!stack.WriteAll(ping, sizeof ping)) {
            return 1;
        }
        std::size_t got = 0;
        while (got < sizeof pong) {
            const long n = stack.ReadSome(pong + got, sizeof pong - got);
            if (n <= 0) {
                std::fprintf(stderr, "echo: no answer in round %d\n", i);
                return 1;
            }
            got += static_cast<std::size_t>(n);
        }
        if (i >= 0) {
            times.push_back(Seconds(Clock::now() - sent) * 1e6);
        }
    }
    const Usage used = Since(start);
    std::sort(times.begin(), times.end());
    std::printf(
        "result rounds=%d warmup=%d p50_us=%.1f p90_us=%.1f cpu_ms=%.3f switches=%ld "
        "preempted=%ld\n",
        rounds, kWarmUp, times[times.size() / 2], times[times.size() * 9 / 10], used.cpuMs,
        used.switches, used.preempted);
    return 0;
}

int Line(SerialStack& stack, double seconds) {
    std::vector<unsigned char> buffer(4096);
    Ready(stack);
    long got = 0;
    // Measured from the first byte, so the time before the far end starts does not count.
    while (got == 0) {
        const long n = stack.ReadSome(buffer.data(), buffer.size());
        if (n < 0) {
            return 1;
        }
        got += n;
    }
    const Usage start = ProcessUsage();
    const Clock::time_point begin = Clock::now();
    const auto span = std::chrono::duration<double>(seconds);
    got = 0;
    while (Clock::now() - begin < span) {
        const long n = stack.ReadSome(buffer.data(), buffer.size());
        if (n < 0) {
            return 1;
        }
        got += n;
    }
    const Usage used = Since(start);
    const double took = Seconds(Clock::now() - begin);
    std::printf("result bytes=%ld seconds=%.6f cpu_ms=%.3f switches=%ld\n", got, took, used.cpuMs,
                used.switches);
    return 0;
}

int Idle(SerialStack& stack, double seconds) {
    unsigned char buffer[64];
    Ready(stack);
    Usage start = ProcessUsage();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Usage asleep = Since(start);
    start = ProcessUsage();
    const long n = stack.WaitRead(buffer, sizeof buffer, static_cast<int>(seconds * 1000));
    const Usage waiting = Since(start);
    std::printf(
        "result seconds=%.3f idle_cpu_ms=%.3f idle_switches=%ld wait_cpu_ms=%.3f "
        "wait_switches=%ld wait_bytes=%ld\n",
        seconds, asleep.cpuMs, asleep.switches, waiting.cpuMs, waiting.switches, n);
    return 0;
}

int OpenClose(SerialStack& stack, const std::string& path) {
    stack.Close();
    const int rounds = stack.OpenCloseRounds();
    Ready(stack);
    const Usage start = ProcessUsage();
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        if (!stack.Open(path)) {
            return 1;
        }
        stack.Close();
    }
    const double took = Seconds(Clock::now() - begin);
    const Usage used = Since(start);
    std::printf("result rounds=%d seconds=%.6f cpu_ms=%.3f switches=%ld\n", rounds, took,
                used.cpuMs, used.switches);
    return 0;
}

}  // namespace

int RunPeer(SerialStack& stack, int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s bulk|echo|line|idle|open <slave path> [parameter]\n",
                     argv[0]);
        return 2;
    }
    const std::string scenario = argv[1];
    const std::string path = argv[2];
    const char* parameter = argc > 3 ? argv[3] : nullptr;
    if (!stack.Open(path)) {
        return 1;
    }
    int result = 2;
    if (scenario == "bulk") {
        result = Bulk(stack, parameter ? std::atol(parameter) : 16L << 20);
    } else if (scenario == "echo") {
        result = Echo(stack, parameter ? std::atoi(parameter) : 2000);
    } else if (scenario == "line") {
        result = Line(stack, parameter ? std::atof(parameter) : 3.0);
    } else if (scenario == "idle") {
        result = Idle(stack, parameter ? std::atof(parameter) : 2.0);
    } else if (scenario == "open") {
        result = OpenClose(stack, path);
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    }
    // The result goes out before the port closes, so a counter stopped on it leaves the close out.
    std::fflush(stdout);
    stack.Close();
    return result;
}
