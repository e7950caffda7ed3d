// Receives in asynchronous mode and reports, once a second, the bytes received and the bytes
// lost to overruns of the receive ring.
//
//   async_receiver COM5 [seconds]

#include <comms.h>
#include <comms_error.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: async_receiver COM<n> [seconds]\n");
        return 2;
    }
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 10;
    std::string mode = std::string(argv[1]) + " BAUD=115200 PARITY=N DATA=8 STOP=1";
    CComms port(1);  // a reader thread fills the receive ring
    // The open returns at once, but its reader drops whatever arrives in the first second.
    int result = port.SetCommPort(mode.data());
    if (result == CERR_NONE) {
        result = port.SetBufferSize(64 * 1024);  // after the open, which sets 4096 bytes
    }
    if (result != CERR_NONE) {
        std::fprintf(stderr, "%s\n",
                     CommsErrorText(result, commapi::GetLastError(), argv[1]).c_str());
        return 1;
    }
    port.SetAsyncTimeOut(100);  // a read waits up to 100 ms for its first byte
    unsigned char buffer[4096];
    for (int second = 0; second < seconds; ++second) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        unsigned long bytes = 0;
        while (std::chrono::steady_clock::now() < end) {
            unsigned long got = 0;
            port.Read(buffer, sizeof buffer, got);
            bytes += got;
        }
        std::printf("%lu bytes/s, %lu lost\n", bytes, port.GetRingBytesLost());
        std::fflush(stdout);
    }
    return 0;
}
