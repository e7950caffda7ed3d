#include <gtest/gtest.h>

#include <string>

#include "window_fit.h"

namespace {

struct FitCase {
    const char* name;
    ScreenRect wanted;
    int minWidth, minHeight;
    ScreenRect available;
    ScreenRect expected;
};

class FitOnScreenTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitOnScreenTest, NarrowsFirstAndMovesOnlyWhenItMust) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FitOnScreen(c.wanted, c.minWidth, c.minHeight, c.available), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FitOnScreenTest,
    ::testing::Values(
        // Beside the panel on a wide screen: unchanged.
        FitCase{"FitsAsItIs", {410, 0, 960, 560}, 700, 300, {0, 0, 1920, 1050}, {410, 0, 960, 560}},
        // Beside the panel on a 1280-pixel screen: narrowed to end at the edge.
        FitCase{"NarrowedToTheEdge",
                {410, 0, 960, 560},
                700,
                300,
                {0, 0, 1280, 1000},
                {410, 0, 870, 560}},
        // Narrowing would go below the minimum: at the minimum, moved left to the edge.
        FitCase{"MovedWhenNarrowingIsNotEnough",
                {410, 0, 960, 560},
                700,
                300,
                {0, 0, 1024, 768},
                {324, 0, 700, 560}},
        // A short screen, with a top bar: shortened below the bar.
        FitCase{"ShortenedBelowATopBar",
                {410, 0, 960, 560},
                700,
                300,
                {0, 28, 1920, 452},
                {410, 28, 960, 452}},
        // A screen smaller than the minimum: the window covers it.
        FitCase{"ScreenSmallerThanTheMinimum",
                {410, 0, 960, 560},
                700,
                300,
                {0, 0, 640, 480},
                {0, 0, 640, 480}},
        // On a second screen to the right of the first.
        FitCase{"SecondScreen",
                {2000, 100, 960, 560},
                700,
                300,
                {1920, 0, 1280, 1024},
                {2000, 100, 960, 560}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
