#pragma once
// Why the robot's port could not be opened, told so that the user can fix it.

#include <string>

// What is known about a failed connection.
struct PortFailure {
    int comPort = 0;
    int linkResult = 0;           // a LinkResult
    unsigned long lastError = 0;  // the platform's error code after the failed open
    std::string devicePath;       // what "COM<n>" maps to; empty when it maps to nothing
    std::string accessHint;       // how to gain access to the device; may be empty
};

// Collects the facts right after Connect returned linkResult; the platform's last error must
// not have been touched in between.
PortFailure DiagnosePortFailure(int comPort, int linkResult);

// One or two sentences for the user; empty when there is nothing useful to add.
std::string DescribePortFailure(const PortFailure& failure);

// How a user who may not open devicePath could be given access; empty when there is no advice.
std::string DeviceAccessHint(const std::string& devicePath);
