#include "port_adapter.h"

// Not looked up on Windows yet; the port dialog then shows the device alone.
std::string UsbAdapterName(const std::string&, const std::string&) {
    return {};
}
