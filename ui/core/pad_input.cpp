/*
 * Reduces one reading of the pad to a single intent and maps that to a command, keeping nothing
 * between readings.
 */
#include "pad_input.h"

#include <cstdlib>

PadIntent PadIntentFor(const PadState& state) {
    if (state.south) {
        return PadIntent::Stop;
    }
    const bool dpad = state.dpadUp || state.dpadDown || state.dpadLeft || state.dpadRight;
    // Opposite buttons cancel out: left and right together give 0, and the stick is still ignored.
    // Up with right gives 32767 on both axes, a tie that means Forward.
    const int x = dpad ? (state.dpadRight - state.dpadLeft) * 32767 : state.stickX;
    const int y = dpad ? (state.dpadUp - state.dpadDown) * 32767 : state.stickY;
    // Wider than int16 so that -32768 has a magnitude.
    const long ax = std::labs(x);
    const long ay = std::labs(y);
    // A deflection of exactly 8000 still counts as centred.
    if (ax <= kPadDeadZone && ay <= kPadDeadZone) {
        return PadIntent::Centre;
    }
    if (ay >= ax) {
        return y > 0 ? PadIntent::Forward : PadIntent::Backward;
    }
    return x > 0 ? PadIntent::TurnRight : PadIntent::TurnLeft;
}

std::optional<MotionCommand> CommandForPad(PadIntent intent) {
    switch (intent) {
        case PadIntent::Forward:
            return MOVE_FORWARD;
        case PadIntent::Backward:
            return MOVE_BACKWARD;
        case PadIntent::TurnLeft:
            return TURN_LEFT;
        case PadIntent::TurnRight:
            return TURN_RIGHT;
        case PadIntent::Stop:
            return STOP;
        case PadIntent::Centre:
            break;
    }
    return std::nullopt;
}
