// Lists the serial ports present with what is known of each device; no port is opened.

#include <comms_ports.h>

#include <cstdio>

int main() {
    const auto ports = ListCommPortDetails();
    if (ports.empty()) {
        std::printf("no serial port found\n");
    }
    for (const CommPortDetails& port : ports) {
        std::printf("COM%d  %s%s", port.number, port.device.c_str(), port.busy ? "  busy" : "");
        if (port.usb) {
            std::printf("  %04x:%04x  %s  %s  serial %s", port.vendorId, port.productId,
                        port.manufacturer.c_str(), port.product.c_str(), port.serialNumber.c_str());
        } else if (!port.description.empty()) {
            std::printf("  %s", port.description.c_str());
        }
        std::printf("\n");
    }
    return 0;
}
