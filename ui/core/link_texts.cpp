/*
 * Picks the fixed text for each link state and builds the line that names the port.
 * StripTextColour works back from the text, using LinkStripText itself, so the wording is kept in
 * one place.
 */
#include "link_texts.h"

#include "panel_texts.h"

const char* LinkStripText(LinkState state) {
    switch (state) {
        case LinkState::Connecting:
            return "CONNECTING...";
        case LinkState::Connected:
            return "";
        case LinkState::NotConnected:
            return "NOT CONNECTED";
        case LinkState::Lost:
            return "LINK LOST";
    }
    return "";
}

std::string LinkLineText(LinkState state, int comPort, const std::string& device,
                         const std::string& reason) {
    std::string text = PortName(comPort);
    // Port 1 on /dev/ttyUSB0 with a lost link reads "COM1 (/dev/ttyUSB0): link lost.", then a
    // space and the reason if there is one.
    if (!device.empty()) {
        text += " (" + device + ")";
    }
    switch (state) {
        case LinkState::Connecting:
            text += ": connecting; keys are not sent until the robot is ready.";
            break;
        case LinkState::Connected:
            text += ": connected.";
            break;
        case LinkState::NotConnected:
            text += ": not connected; trying again every second.";
            break;
        case LinkState::Lost:
            text += ": link lost.";
            break;
    }
    if (!reason.empty()) {
        text += " " + reason;
    }
    return text;
}

PanelColour StripTextColour(const std::string& stripText) {
    // Connecting is not listed, so it gets the ordinary colour, as the motion states do.
    for (const LinkState state : {LinkState::NotConnected, LinkState::Lost}) {
        if (stripText == LinkStripText(state)) {
            return kStateTroubleTextColour;
        }
    }
    return kStateTextColour;
}
