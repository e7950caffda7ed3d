/*
 * Reads COM port numbers for the tests from environment variables, one or a comma-separated list,
 * with both readers relying on ParsePort and its 0 for unusable text.
 */
#include "test_ports.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

int ParsePort(const std::string& text) {
    // Digits only and at most three of them, so stoi can neither throw nor overflow: "007" gives
    // 7, "256" gives 0.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int port = std::stoi(text);
    return port >= 1 && port <= 255 ? port : 0;
}

}  // namespace

int PortFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? 0 : ParsePort(value);
}

std::vector<int> PortListFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    std::vector<int> ports;
    if (value == nullptr) {
        return ports;
    }
    std::istringstream list(value);
    for (std::string item; std::getline(list, item, ',');) {
        const int port = ParsePort(item);
        if (port == 0) {
            // One bad entry discards the whole list, so "5,,7" gives no ports.
            return {};
        }
        ports.push_back(port);
    }
    return ports;
}
