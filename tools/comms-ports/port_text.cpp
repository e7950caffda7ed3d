/*
 * Builds the line from left to right, leaving out parts that are empty or do not apply.
 */
#include "port_text.h"

#include <cstdio>

namespace {

std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Without the cast, bytes above 0x7F, as in UTF-8 text, could compare as negative and be
        // replaced too.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return out;
}

}  // namespace

std::string PortLine(const CommPortDetails& port, bool withKind) {
    std::string line = "COM" + std::to_string(port.number);
    if (!port.device.empty()) {
        line += "  " + Printable(port.device);
    }
    if (port.busy) {
        line += "  busy";
    }
    if (!port.usb && !withKind) {
        return line;
    }
    line += "  " + Printable(port.description);
    // One id of zero is still printed; only two zeros count as no ids.
    if (port.usb && (port.vendorId != 0 || port.productId != 0)) {
        char ids[16];
        // The masks hold each id to four digits, so the text needs 11 bytes with its terminator.
        std::snprintf(ids, sizeof ids, " %04x:%04x", port.vendorId & 0xFFFF,
                      port.productId & 0xFFFF);
        line += ids;
    }
    if (port.usb && !port.serialNumber.empty()) {
        line += " serial " + Printable(port.serialNumber);
    }
    return line;
}
