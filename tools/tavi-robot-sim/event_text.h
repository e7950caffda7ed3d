#pragma once
// The one-line texts the simulator prints and shows.

#include <string>

#include "drive_model.h"
#include "wire_decoder.h"

// "C1 3F  left wheel forward 63 | wheels L=+63 R=+0 | pose x=0.000 y=0.000 heading=0.0",
// "BC  stop | ...", or "?? 7F  unknown: value byte without a command | unknown=1". The pose is
// where the robot was when the command came; heading in degrees.
std::string EventLine(const WireEvent& event, const Pose& pose, const WireCounts& counts);

// "pose x=0.000 y=0.000 heading=0.0"
std::string PoseText(const Pose& pose);

// "bytes=12 commands=5 unknown=0"
std::string CountsText(const WireCounts& counts);
