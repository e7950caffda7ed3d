// A program outside the project that uses the installed serial library.

#include <comms.h>

#include <cstdio>

int main() {
    CComms port;
    const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const unsigned long crc = port.Crc32(digits, sizeof digits);
    char mode[] = "COM300: baud=9600 parity=x";
    const int parsed = port.SetCommPort(mode);
    std::printf("crc32 %08lx, bad mode string gives %d\n", crc, parsed);
    return crc == 0x89A1897FUL && parsed == CERR_BAD_PARITY ? 0 : 1;
}
