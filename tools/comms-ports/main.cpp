// comms-ports: which COM number each serial port present on this machine has, and what is
// known of its device.

#include <cstdio>
#include <cstring>
#include <vector>

#include "comms.h"
#include "port_json.h"
#include "port_listing.h"
#include "port_report.h"
#include "port_text.h"

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a usage error, so that
// a script reading the listing never gets help text mixed in. The text is a format string whose
// one %s takes the port directory, so a literal percent sign added here must be doubled.
void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: comms-ports [--long | --json] [--help | --version]\n"
                 "       comms-ports [--long] COM<n>...\n"
                 "\n"
                 "Lists the serial ports present on this machine, one line each:\n"
                 "  COM<n>  <device>  [busy]  [<description> <vendor>:<product> serial <s>]\n"
                 "<device> is what the name COM<n> maps to; \"busy\" means another program\n"
                 "holds the port. A USB adapter is followed by its product and manufacturer\n"
                 "text, its USB vendor and product id in hex and its serial number, as far\n"
                 "as the adapter tells them. No device is opened to find any of this.\n"
                 "Use the COM number in the control panel's port dialog.\n"
                 "\n"
                 "  -l, --long   describe every port, e.g. \"pseudo-terminal\", \"16550A UART\"\n"
                 "  --json       print a JSON array, one object per port with every field:\n"
                 "               number, name, device, busy, usb, vendorId, productId,\n"
                 "               serialNumber, manufacturer, product, description\n"
                 "  -h, --help   print this help\n"
                 "  --version    print the program's version and exit\n"
                 "\n"
                 "With port names, tells about those ports alone, present or not: the same\n"
                 "line, and below it why the port would not open and the usual cure, still\n"
                 "without opening it. Exits with 1 when one of them would not open.\n"
                 "\n"
                 "A name COM<n> in the port directory (%s,\n"
                 "or $COMMS_PORTS_DIR when set) wins; it is usually a symbolic link to a\n"
                 "device such as /dev/serial/by-id/... Without one, COM1-COM32 are\n"
                 "/dev/ttyS0-31, COM33-COM64 /dev/ttyUSB0-31 and COM65-COM96 /dev/ttyACM0-31;\n"
                 "a directory given in $COMMS_PORTS_DIR names the only ports there are.\n",
                 PortDirectoryForMessages().c_str());
}

// Finding nothing is a normal outcome: the advice goes to stdout and main still returns 0. The
// port directory fills two places in the text, so it is passed twice.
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

// One line per named port, and why one would not open; 1 when any would not.
int ReportPorts(const std::vector<const char*>& names, bool withKind) {
    // Once set to 1 it stays, yet the loop goes on, so every named port gets its line even after
    // one that would not open.
    int status = 0;
    for (const char* name : names) {
        const PortReport report = ReportPort(name, withKind);
        std::printf("%s\n", report.line.c_str());
        // An empty reason means nothing was found that would stop the port from opening; only a
        // filled one affects the exit code.
        if (!report.reason.empty()) {
            std::printf("    %s\n", report.reason.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool withKind = false;
    std::vector<const char*> names;
    // Arguments are taken from left to right, and help, version and unknown arguments end the
    // program where they are met. So "--help --bogus" prints the help and returns 0, while
    // "--bogus --help" returns 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("comms-ports %s\n", COMMS_VERSION_STRING);
            return 0;
        }
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
            continue;
        }
        if (std::strcmp(argv[i], "--long") == 0 || std::strcmp(argv[i], "-l") == 0) {
            withKind = true;
            continue;
        }
        // Only the pointers are kept, which is enough because argv lasts as long as the program. A
        // name given twice is reported twice.
        if (LooksLikePortName(argv[i])) {
            names.push_back(argv[i]);
            continue;
        }
        std::fprintf(stderr, "comms-ports: unknown argument '%s'\n\n", argv[i]);
        PrintHelp(stderr);
        return 2;
    }
    // Conflicts are checked after the loop, so the order of the options makes no difference, and a
    // later --help still wins over a conflict.
    if (json && withKind) {
        std::fprintf(stderr, "comms-ports: --json and --long do not go together\n\n");
        PrintHelp(stderr);
        return 2;
    }
    if (json && !names.empty()) {
        std::fprintf(stderr, "comms-ports: --json does not take port names\n\n");
        PrintHelp(stderr);
        return 2;
    }
    // Named ports are reported without listing the others, so a port that is not present can be
    // asked about too. The exit code is then 0 or 1, leaving 2 for usage errors.
    if (!names.empty()) {
        return ReportPorts(names, withKind);
    }

    const auto ports = ListPresentPorts();
    // Has to come before the check for an empty list: a program reading the JSON must get "[]" and
    // not the advice meant for people.
    if (json) {
        // Written with fputs because the text brings its own line end and may contain percent
        // signs from device names.
        std::fputs(PortsJson(ports).c_str(), stdout);
        return 0;
    }
    if (ports.empty()) {
        PrintNoPorts();
        return 0;
    }
    // The ports are printed in the order ListPresentPorts returned them.
    for (const PortEntry& port : ports) {
        std::printf("%s\n", PortLine(port, withKind).c_str());
    }
    return 0;
}
