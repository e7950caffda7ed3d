/*
 * Two fixed tables: from a key to the command it sends, and from a command to the motion state
 * that follows.
 */
#include "panel_key.h"

std::optional<MotionCommand> CommandForKey(PanelKey key) {
    switch (key) {
        case PanelKey::Up:
            return MOVE_FORWARD;
        case PanelKey::Down:
            return MOVE_BACKWARD;
        case PanelKey::Left:
            return TURN_LEFT;
        case PanelKey::Right:
            return TURN_RIGHT;
        case PanelKey::Space:
            return STOP;
        case PanelKey::Other:
        // The pad has no command of its own: callers must get it from CommandForPad with the
        // current intent.
        case PanelKey::Pad:
            break;
    }
    return std::nullopt;
}

MotionState MotionStateFor(MotionCommand command) {
    switch (command) {
        case MOVE_FORWARD:
            return STATE_FORWARD;
        case MOVE_BACKWARD:
            return STATE_BACKWARD;
        case TURN_LEFT:
            return STATE_TURNING_LEFT;
        case TURN_RIGHT:
            return STATE_TURNING_RIGHT;
        case STOP:
            break;
    }
    return STATE_STOPPED;
}
