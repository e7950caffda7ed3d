/*
 * Checks that CommandForKey gives the arrow keys and Space their motion commands and gives another
 * key none, with one table row for each key tried.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "panel_key.h"

namespace {

struct KeyCase {
    const char* name;
    PanelKey key;
    // Empty means that the key sends nothing. The optional keeps this apart from command 0, which
    // is a real command, the move forward.
    std::optional<MotionCommand> command;
};

class CommandForKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CommandForKeyTest, GivesTheKeysCommand) {
    EXPECT_EQ(CommandForKey(GetParam().key), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(Keys, CommandForKeyTest,
                         ::testing::Values(KeyCase{"Up", PanelKey::Up, MOVE_FORWARD},
                                           KeyCase{"Down", PanelKey::Down, MOVE_BACKWARD},
                                           KeyCase{"Left", PanelKey::Left, TURN_LEFT},
                                           KeyCase{"Right", PanelKey::Right, TURN_RIGHT},
                                           KeyCase{"Space", PanelKey::Space, STOP},
                                           KeyCase{"Other", PanelKey::Other, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
