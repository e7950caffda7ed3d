#pragma once
// Port names ("COM<n>", "\\.\COM<n>") and the device paths they map to.

#include <optional>
#include <string>

#include "platform/comm_api.h"

namespace commapi::linux_detail {

// The port number of an accepted name (1 to 255), or nothing.
std::optional<int> ParsePortName(const char* name, bool allowDevicePrefix);

// The port directory in force, or empty when none can be named.
std::string PortsDirectory();

struct PortPath {
    std::string openPath;    // what to open
    std::string devicePath;  // where that leads, for display
};

// Resolves COM<number> through the port directory, then the built-in table; a directory named
// by COMMS_PORTS_DIR is the whole map, so the table serves only the default directory. Nothing,
// with error set, when the number names no port (ERROR_FILE_NOT_FOUND) or the directory exists
// but cannot be searched (ERROR_PATH_NOT_FOUND): a port mapped there must not open whatever the
// table would give instead.
std::optional<PortPath> ResolvePort(int number, DWORD& error);

}  // namespace commapi::linux_detail
