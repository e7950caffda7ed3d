/*
 * Builds a record for a COM port from its number. ListCommPortDetails tries each number up to
 * kMaxPortNumber and GetCommPortDetails just one; both go through Look, so they share one test of
 * presence. Look checks the port's state first, and for a present port gathers the mapped device,
 * what DescribeCommPort supplies and a description text.
 */
#include "comms_ports.h"

#include <cstdio>

#include "platform/comm_api.h"
#include "platform/port_description.h"
#include "port_query.h"

using namespace commapi;

namespace {

std::string DeviceOf(int number) {
    // Sixteen bytes also hold the longer form used below: \\.\COM255 takes ten characters and a
    // terminator.
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", number);
    char target[4096];
    // The first of the returned strings is the mapping in force.
    if (QueryDosDeviceA(name, target, sizeof target) != 0 && target[0] != '\0') {
        return target;
    }
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", number);
    return name;
}

std::string UsbDescription(const CommPortDetails& port) {
    if (port.product.empty() && port.manufacturer.empty()) {
        return "USB serial adapter";
    }
    if (port.product.empty()) {
        return port.manufacturer + " USB serial adapter";
    }
    if (port.manufacturer.empty()) {
        return port.product;
    }
    return port.product + " (" + port.manufacturer + ")";
}

bool Look(int number, CommPortDetails& port) {
    const comms_detail::PortState state = comms_detail::QueryPortState(number);
    if (state == comms_detail::PortState::Missing) {
        return false;
    }
    // Cleared only once the port is known to be present, so a missing one leaves the caller's
    // record as it was.
    port = CommPortDetails{};
    port.number = number;
    port.busy = state == comms_detail::PortState::Busy;
    port.device = DeviceOf(number);
    DescribeCommPort(number, port);
    // For a USB port the composed text replaces any description already set; other ports get the
    // fallback only when theirs is empty.
    if (port.usb) {
        port.description = UsbDescription(port);
    } else if (port.description.empty()) {
        port.description = "serial port";
    }
    return true;
}

}  // namespace

std::vector<CommPortDetails> ListCommPortDetails() {
    std::vector<CommPortDetails> ports;
    for (int n = 1; n <= comms_detail::kMaxPortNumber; ++n) {
        CommPortDetails port;
        if (Look(n, port)) {
            ports.push_back(std::move(port));
        }
    }
    return ports;
}

bool GetCommPortDetails(int number, CommPortDetails* details) {
    if (details == nullptr || number < 1 || number > comms_detail::kMaxPortNumber) {
        return false;
    }
    CommPortDetails port;
    if (!Look(number, port)) {
        return false;
    }
    *details = std::move(port);
    return true;
}
