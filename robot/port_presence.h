#pragma once
// Whether a port's device is there, cheaply enough to ask once a second: a file-system look-up,
// no open.

#include <string>

// The device COM<comPort> maps to; empty when it maps to nothing.
std::string PortDevicePath(int comPort);

// A text that changes whenever the port's device comes, goes or is replaced; empty while the
// device is absent.
std::string PortDeviceSignature(int comPort);
