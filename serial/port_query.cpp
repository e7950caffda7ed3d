#include "port_query.h"

#include <cstdio>

#include "platform/comm_api.h"

using namespace commapi;

namespace comms_detail {

PortState QueryPortState(int number) {
    char name[32];
    // Windows opens COM1 to COM9 by their short names only; the device namespace names them all.
    std::snprintf(name, sizeof name, number <= 9 ? "COM%d" : "\\\\.\\COM%d", number);
    const DWORD error = QueryCommPortA(name);
    if (error == ERROR_SUCCESS) {
        return PortState::Free;
    }
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        return PortState::Busy;
    }
    return PortState::Missing;
}

}  // namespace comms_detail
