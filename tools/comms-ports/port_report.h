#pragma once
// What comms-ports says about one port named on its command line.

#include <string>

struct PortReport {
    std::string line;    // the listing's line for a present port; else "COM<n>[  <device>]"
    std::string reason;  // why the port would not open, with the cure; empty when it would
};

// Looks at the port without opening its device (on Linux), as the listing does. withKind as
// for the listing's --long.
PortReport ReportPort(const char* name, bool withKind);

// Whether an argument names a port ("COM..." or "\\.\COM..."), well formed or not.
bool LooksLikePortName(const char* argument);
