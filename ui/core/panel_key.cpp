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
            break;
    }
    return std::nullopt;
}
