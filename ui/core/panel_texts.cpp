/*
 * Composes the panel's texts from the header's constants and the values passed in, keeping no
 * state between calls. PortName supplies the "COM<n>" that both the dialog items and the failure
 * heading embed.
 */
#include "panel_texts.h"

#include "robot_link.h"

namespace {

// N is deduced from the array, so a line added to a legend table needs no change here.
template <std::size_t N>
std::string JoinLines(const char* const (&lines)[N]) {
    std::string text;
    for (const char* line : lines) {
        // Each line brings its own newline, so no separator is added.
        text += line;
    }
    return text;
}

}  // namespace

std::string LegendKeysText() {
    return JoinLines(kLegendKeys);
}

std::string LegendActionsText() {
    return JoinLines(kLegendActions);
}

const char* MotionStateText(int state) {
    switch (state) {
        case STATE_STOPPED:
            return "STOPPED";
        case STATE_FORWARD:
            return "MOVING FORWARD";
        case STATE_BACKWARD:
            return "MOVING BACKWARD";
        case STATE_TURNING_LEFT:
            return "TURNING LEFT";
        case STATE_TURNING_RIGHT:
            return "TURNING RIGHT";
        // An unknown state gives an empty string rather than null.
        default:
            return "";
    }
}

std::string PortName(int comPort) {
    return "COM" + std::to_string(comPort);
}

// For 3, "ttyUSB0" and "Adapter" this gives "COM3: ttyUSB0 (Adapter)"; an empty part drops its
// punctuation too.
std::string PortItemText(int comPort, const std::string& device, const std::string& adapter) {
    std::string text = PortName(comPort);
    if (!device.empty()) {
        text += ": " + device;
    }
    if (!adapter.empty()) {
        text += " (" + adapter + ")";
    }
    return text;
}

std::string PortAdapterText(const CommPortDetails& port) {
    if (!port.usb) {
        return {};
    }
    return port.product.empty() ? port.description : port.product;
}

std::string CannotOpenPortText(int comPort) {
    return "Cannot open COM port [" + PortName(comPort) + "]";
}
