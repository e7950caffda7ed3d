#pragma once
// What a gamepad asks the robot to do, apart from any pad library: the left stick and the D-pad
// drive, the south face button stops. Each front-end reads its pad into a PadState.

#include <optional>

#include "robot_link.h"

struct PadState {
    // The left stick, -32768 to 32767 on each axis; y grows as the stick is pushed forward.
    int stickX = 0;
    int stickY = 0;
    bool dpadUp = false;
    bool dpadDown = false;
    bool dpadLeft = false;
    bool dpadRight = false;
    bool south = false;  // A on the common layout
};

enum class PadIntent {
    Centre,  // nothing pushed: the pad lets go of the robot
    Forward,
    Backward,
    TurnLeft,
    TurnRight,
    Stop,  // the south button
};

// How far the stick must leave the centre before it drives: worn sticks rest a little off it.
inline constexpr int kPadDeadZone = 8000;

// The south button wins; a pressed D-pad wins over the stick; otherwise the stick's axis with
// the larger deflection past the dead zone chooses (forward and backward on a tie).
PadIntent PadIntentFor(const PadState& state);

// The command a pad intent sends; none for Centre.
std::optional<MotionCommand> CommandForPad(PadIntent intent);
