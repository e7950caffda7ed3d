#pragma once
// Port names ("COM<n>", "\\.\COM<n>") and the device paths they map to.

#include <optional>
#include <string>

namespace commapi::linux_detail {

// The port number of an accepted name (1 to 255), or nothing.
std::optional<int> ParsePortName(const char* name, bool allowDevicePrefix);

// The port directory in force, or empty when none can be named.
std::string PortsDirectory();

struct PortPath {
    std::string openPath;    // what to open
    std::string devicePath;  // where that leads, for display
};

// Resolves COM<number> through the port directory, then the built-in table.
std::optional<PortPath> ResolvePort(int number);

}  // namespace commapi::linux_detail
