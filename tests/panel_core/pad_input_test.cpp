/*
 * Checks how PadIntentFor turns one reading of the gamepad into one PadIntent. Small helpers build
 * a PadState from a stick position and add the D-pad or the south button. The rows of one table
 * run as separate tests that compare the result with the expected intent.
 */
#include <gtest/gtest.h>

#include <string>

#include "pad_input.h"

namespace {

struct PadCase {
    const char* name;
    PadState state;
    PadIntent intent;
};

class PadIntentTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadIntentTest, ChoosesWhatThePadAsksFor) {
    EXPECT_EQ(PadIntentFor(GetParam().state), GetParam().intent);
}

PadState Stick(int x, int y) {
    PadState state;
    state.stickX = x;
    state.stickY = y;
    return state;
}

// The stick position is there for cases that use both: D-pad down with the stick fully right must
// give Backward.
PadState Dpad(bool up, bool down, bool left, bool right, int x = 0, int y = 0) {
    PadState state = Stick(x, y);
    state.dpadUp = up;
    state.dpadDown = down;
    state.dpadLeft = left;
    state.dpadRight = right;
    return state;
}

PadState South(int x, int y) {
    PadState state = Stick(x, y);
    state.south = true;
    return state;
}

// The edge of the dead zone still counts as rest, and one step past it drives. Between two pushed
// axes the larger size chooses, whatever its sign: 20000 against -12000 turns right.
INSTANTIATE_TEST_SUITE_P(
    States, PadIntentTest,
    ::testing::Values(
        PadCase{"Rest", Stick(0, 0), PadIntent::Centre},
        PadCase{"InsideTheDeadZone", Stick(kPadDeadZone, -kPadDeadZone), PadIntent::Centre},
        PadCase{"JustPastTheDeadZoneForward", Stick(0, kPadDeadZone + 1), PadIntent::Forward},
        PadCase{"FullBack", Stick(0, -32768), PadIntent::Backward},
        PadCase{"FullLeft", Stick(-32768, 0), PadIntent::TurnLeft},
        PadCase{"FullRight", Stick(32767, 0), PadIntent::TurnRight},
        PadCase{"TheLargerAxisChooses", Stick(20000, -12000), PadIntent::TurnRight},
        PadCase{"ATieGoesStraight", Stick(-20000, 20000), PadIntent::Forward},
        PadCase{"DpadUp", Dpad(true, false, false, false), PadIntent::Forward},
        PadCase{"DpadLeft", Dpad(false, false, true, false), PadIntent::TurnLeft},
        PadCase{"DpadWinsOverTheStick", Dpad(false, true, false, false, 32767, 0),
                PadIntent::Backward},
        PadCase{"DpadOppositesCancel", Dpad(false, false, true, true), PadIntent::Centre},
        PadCase{"SouthWinsOverEverything", South(0, 32767), PadIntent::Stop}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
