#pragma once
// The name a USB serial adapter gives itself, so that a user can tell adapters apart.

#include <string>

// The product name of the USB adapter behind devicePath; empty for anything else (built-in
// ports, ptys) or when the system does not say. sysfsRoot is where the system describes its
// devices, changed only by tests.
std::string UsbAdapterName(const std::string& devicePath, const std::string& sysfsRoot = "/sys");
