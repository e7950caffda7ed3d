#pragma once
// How the link's state reads: in the strip while the robot is not obeying, and on the line that
// names the port at the foot of the view.

#include <string>

#include "link_state.h"
#include "status_look.h"

// The strip's text in place of a motion state; empty while connected.
const char* LinkStripText(LinkState state);

// "COM<n> (<device>): <state>", and the reason when there is one. The device is left out when
// the port maps to nothing.
std::string LinkLineText(LinkState state, int comPort, const std::string& device,
                         const std::string& reason);

// The strip's text colour for what it shows: kStateTroubleTextColour for the texts of a port
// that is not connected or a link that was lost, kStateTextColour for everything else.
PanelColour StripTextColour(const std::string& stripText);
