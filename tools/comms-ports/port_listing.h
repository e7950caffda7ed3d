#pragma once
// The serial ports present on this machine, as the comms library names them.

#include <string>
#include <vector>

struct PortEntry {
    int number;          // COM<number>
    std::string device;  // what the name maps to; empty when the platform does not say
    bool busy;           // another program or port object holds it
};

// COM1 to COM255 in ascending order; on Linux no device is opened to find them.
std::vector<PortEntry> ListPresentPorts();

// Where the library looks up COM names on this machine, for messages to the user.
std::string PortDirectoryForMessages();
