// A program outside the project that uses the installed serial library.

#include <comms.h>
#include <comms_error.h>
#include <comms_ports.h>

#include <cstdio>
#include <cstring>

int main() {
    CComms port;
    const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const unsigned long crc = port.Crc32(digits, sizeof digits);
    char mode[] = "COM300: baud=9600 parity=x";
    const int parsed = port.SetCommPort(mode);
    const char* name = CommsResultName(parsed);
    // The installed headers and the installed library are one release.
    const bool sameVersion = std::strcmp(CommsVersion(), COMMS_VERSION_STRING) == 0;
    std::printf("crc32 %08lx, bad mode string gives %d (%s): %s; library %s, headers %s\n", crc,
                parsed, name ? name : "?", CommsErrorText(parsed).c_str(), CommsVersion(),
                COMMS_VERSION_STRING);
    // COM0 is never a port: the call links against the library without looking at any device.
    CommPortDetails details;
    const bool noPort = !GetCommPortDetails(0, &details);
    return crc == 0x89A1897FUL && parsed == CERR_BAD_PARITY && name != nullptr && noPort &&
                   sameVersion
               ? 0
               : 1;
}
