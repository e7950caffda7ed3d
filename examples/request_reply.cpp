// Sends one request line and prints the device's one-line reply, or why there was none.
//
//   request_reply COM5 "VERSION?"

#include <comms.h>
#include <comms_error.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: request_reply COM<n> <request>\n");
        return 2;
    }
    // Name every setting: a mode string without BAUD= opens at 19200.
    std::string mode = std::string(argv[1]) + " BAUD=115200 PARITY=N DATA=8 STOP=1";
    // One second for each read call, instead of the default 1000 ms for each byte asked for.
    commapi::COMMTIMEOUTS timeouts{0, 0, 1000, 0, 1000};
    const std::string request = std::string(argv[2]) + "\r\n";
    unsigned char reply[256];
    unsigned long length = 0;
    CComms port;
    int result = CERR_NONE;
    if ((result = port.SetCommPort(mode.data())) != CERR_NONE ||  // opens the port
        (result = port.SetTimeOut(&timeouts)) != CERR_NONE ||
        (result = port.PutPacket(reinterpret_cast<const unsigned char*>(request.data()),
                                 static_cast<unsigned long>(request.size()))) != CERR_NONE ||
        (result = port.GetBoundedStringLF(reply, sizeof reply, length)) != CERR_NONE) {
        // The platform's error is read before any other call can change it.
        std::fprintf(stderr, "%s\n",
                     CommsErrorText(result, commapi::GetLastError(), argv[1]).c_str());
        return 1;
    }
    std::printf("%.*s", static_cast<int>(length), reinterpret_cast<const char*>(reply));
    return 0;
}
