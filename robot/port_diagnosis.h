#pragma once
// Why the robot's port could not be opened, told so that the user can fix it.

#include <string>

// What is known about a failed connection.
struct PortFailure {
    int comPort = 0;
    int linkResult = 0;           // a LinkResult
    unsigned long lastError = 0;  // the platform's error code after the failed open
};

// Collects the facts right after Connect returned linkResult; the platform's last error must
// not have been touched in between.
PortFailure DiagnosePortFailure(int comPort, int linkResult);

// One or two sentences for the user, with the port's device, what stands there now and the
// usual cure; empty when there is nothing useful to add.
std::string DescribePortFailure(const PortFailure& failure);
