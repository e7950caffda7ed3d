#include "port_diagnosis.h"

// Windows lets every user open serial ports; a refused open means that another program has it.
std::string DeviceAccessHint(const std::string&) {
    return "Another program probably has the port open.";
}
