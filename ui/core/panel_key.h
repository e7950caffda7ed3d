#pragma once
// The keys the panel reacts to, named apart from any toolkit: each front-end maps its own key
// codes onto these, and the table here turns them into motion commands.

#include <optional>

#include "robot_link.h"

enum class PanelKey {
    Up,
    Down,
    Left,
    Right,
    Space,
    Other,  // any key the panel does not drive with
    Pad,    // the gamepad while it is pushed; what it asks for is the session's to know
};

// The command a key asks for; none for Other.
std::optional<MotionCommand> CommandForKey(PanelKey key);

// The state a command puts the robot in.
MotionState MotionStateFor(MotionCommand command);
