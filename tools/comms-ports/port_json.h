#pragma once
// comms-ports' listing as JSON.

#include <string>
#include <string_view>
#include <vector>

#include "comms_ports.h"

// text as a JSON string with its quotes. Quotes, backslashes and control characters are
// escaped; bytes that are not UTF-8 (sysfs passes on whatever a device reports) each become
// U+FFFD, so the result is always valid JSON.
std::string JsonString(std::string_view text);

// An array with one object per port, every field of CommPortDetails under its own name and the
// port's name ("COM5") as "name"; "[]" for none. Ends with a line end.
std::string PortsJson(const std::vector<CommPortDetails>& ports);
