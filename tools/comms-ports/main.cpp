// comms-ports: which COM number each serial port present on this machine has.

#include <cstdio>
#include <cstring>

#include "port_listing.h"

namespace {

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: comms-ports [--help]\n"
                 "\n"
                 "Lists the serial ports present on this machine, one line each:\n"
                 "  COM<n>  <device>  [busy]\n"
                 "<device> is what the name COM<n> maps to; \"busy\" means another program\n"
                 "holds the port. Use the COM number in the control panel's port dialog.\n"
                 "\n"
                 "A name COM<n> in the port directory (%s,\n"
                 "or $COMMS_PORTS_DIR when set) wins; it is usually a symbolic link to a\n"
                 "device such as /dev/serial/by-id/... Without one, COM1-COM32 are\n"
                 "/dev/ttyS0-31, COM33-COM64 /dev/ttyUSB0-31 and COM65-COM96 /dev/ttyACM0-31;\n"
                 "a directory given in $COMMS_PORTS_DIR names the only ports there are.\n",
                 PortDirectoryForMessages().c_str());
}

void PrintNoPorts() {
    std::printf(
        "No serial port found.\n"
        "Ports are looked up in the port directory %s and in /dev/ttyS*,\n"
        "/dev/ttyUSB* and /dev/ttyACM*. If an adapter is plugged in, make sure your user may\n"
        "open it: add yourself to the dialout group (sudo usermod -aG dialout $USER) and log\n"
        "in again. To give an adapter a COM number of your choice, link it into the port\n"
        "directory, e.g. ln -s /dev/serial/by-id/<adapter> %s/COM5\n",
        PortDirectoryForMessages().c_str(), PortDirectoryForMessages().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp(stdout);
            return 0;
        }
        std::fprintf(stderr, "comms-ports: unknown argument '%s'\n\n", argv[i]);
        PrintHelp(stderr);
        return 2;
    }

    const auto ports = ListPresentPorts();
    if (ports.empty()) {
        PrintNoPorts();
        return 0;
    }
    for (const PortEntry& port : ports) {
        std::printf("COM%d", port.number);
        if (!port.device.empty()) {
            std::printf("  %s", port.device.c_str());
        }
        if (port.busy) {
            std::printf("  busy");
        }
        std::printf("\n");
    }
    return 0;
}
