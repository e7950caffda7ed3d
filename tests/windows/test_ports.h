#pragma once
// The COM port numbers that the Linux-side driver (scripts/test-windows) mapped for these tests,
// taken from the environment so that the same programs run against any ports.

#include <vector>

// The port number in variable `name`, or 0 when it is unset or not a number from 1 to 255.
int PortFromEnvironment(const char* name);

// A comma-separated list of port numbers in variable `name`; empty when it is unset or any entry
// is not a number from 1 to 255.
std::vector<int> PortListFromEnvironment(const char* name);
