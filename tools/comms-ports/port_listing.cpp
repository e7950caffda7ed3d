#include "port_listing.h"

#include <cstdio>
#include <cstdlib>

#include "comms.h"

using namespace commapi;

namespace {

constexpr int kMaxPorts = 255;

std::string DeviceOf(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", number);
    char target[4096];
    if (QueryDosDeviceA(name, target, sizeof target) == 0) {
        return {};
    }
    // The first of the returned strings is the one in force.
    return std::string(target);
}

bool IsBusy(int number) {
    char path[32];
    std::snprintf(path, sizeof path, "\\\\.\\COM%d", number);
    const DWORD error = QueryCommPortA(path);
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

}  // namespace

std::vector<PortEntry> ListPresentPorts() {
    int numbers[kMaxPorts + 1] = {};
    const int count = CComms::ListCommPorts(numbers, kMaxPorts + 1);
    std::vector<PortEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        entries.push_back({numbers[i], DeviceOf(numbers[i]), IsBusy(numbers[i])});
    }
    return entries;
}

std::string PortDirectoryForMessages() {
    char dir[4096];
    return GetPortsDirectoryA(dir, sizeof dir) != 0 ? std::string(dir) : "~/.config/comms/ports";
}
