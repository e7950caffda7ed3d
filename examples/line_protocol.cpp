// A line protocol with a checksum: each message goes out as "$<text>*<hh>\r\n", hh being the
// 8-bit sum of the text in hex (Bcc); the reply, framed the same way, is checked and printed.
//
//   line_protocol COM5 "MOVE 10" "STOP"

#include <comms.h>
#include <comms_error.h>

#include <cstdio>
#include <string>

namespace {

std::string Frame(CComms& port, const std::string& text) {
    char sum[3];
    std::snprintf(sum, sizeof sum, "%02X",
                  port.Bcc(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    return "$" + text + "*" + sum + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: line_protocol COM<n> <message>...\n");
        return 2;
    }
    std::string mode = std::string(argv[1]) + " BAUD=115200 PARITY=N DATA=8 STOP=1";
    commapi::COMMTIMEOUTS timeouts{0, 0, 1000, 0, 1000};  // one second for each read call
    CComms port;
    int result = CERR_NONE;
    if ((result = port.SetCommPort(mode.data())) == CERR_NONE) {
        result = port.SetTimeOut(&timeouts);
    }
    for (int i = 2; i < argc && result == CERR_NONE; ++i) {
        const std::string frame = Frame(port, argv[i]);
        unsigned char line[256];
        unsigned long length = 0;
        if ((result = port.PutPacket(reinterpret_cast<const unsigned char*>(frame.data()),
                                     static_cast<unsigned long>(frame.size()))) != CERR_NONE ||
            (result = port.GetBoundedStringLF(line, sizeof line, length)) != CERR_NONE) {
            break;
        }
        const std::string reply(line, line + length);
        const std::size_t star = reply.rfind('*');
        if (reply[0] != '$' || star == std::string::npos ||
            Frame(port, reply.substr(1, star - 1)) != reply) {
            std::fprintf(stderr, "bad frame or checksum in the reply to \"%s\"\n", argv[i]);
            return 1;
        }
        std::printf("%s -> %s\n", argv[i], reply.substr(1, star - 1).c_str());
    }
    if (result != CERR_NONE) {
        std::fprintf(stderr, "%s\n",
                     CommsErrorText(result, commapi::GetLastError(), argv[1]).c_str());
        return 1;
    }
    return 0;
}
