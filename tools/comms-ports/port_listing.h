#pragma once
// The serial ports present on this machine, as the comms library names them.

#include <string>
#include <vector>

#include "comms_ports.h"

// COM number, device, busy, and what the system says about the device.
using PortEntry = CommPortDetails;

// COM1 to COM255 in ascending order; on Linux no device is opened to find them.
std::vector<PortEntry> ListPresentPorts();

// Where the library looks up COM names on this machine, for messages to the user.
std::string PortDirectoryForMessages();
