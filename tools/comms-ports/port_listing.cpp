/*
 * Wraps the comms library's port listing and directory lookup for the tool.
 */
#include "port_listing.h"

#include "comms.h"

using namespace commapi;

std::vector<PortEntry> ListPresentPorts() {
    return ListCommPortDetails();
}

std::string PortDirectoryForMessages() {
    char dir[4096];
    // A result of 0 selects the fixed text.
    return GetPortsDirectoryA(dir, sizeof dir) != 0 ? std::string(dir) : "~/.config/comms/ports";
}
