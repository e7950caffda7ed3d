#pragma once
// A port as one line of comms-ports' listing.

#include <string>

#include "comms_ports.h"

// "COM<n>  <device>[  busy]", then for a USB adapter its description, ids and serial number:
//   COM33  /dev/ttyUSB0  busy  FT232R USB UART (FTDI) 0403:6001 serial A50285BI
// withKind: every port's description, not just a USB adapter's. Control characters in the
// system's texts are shown as '?', so that a device cannot drive the terminal.
std::string PortLine(const CommPortDetails& port, bool withKind);
