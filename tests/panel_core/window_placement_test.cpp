/*
 * Checks where CentreOver puts a window of a given size. The window is first centred on its owner,
 * then pushed back inside the work area, and cut down if it is larger than that area. The owner
 * may itself lie partly outside the area.
 */
#include <gtest/gtest.h>

#include <string>

#include "window_placement.h"

namespace {

struct CentreCase {
    const char* name;
    PanelRect owner;
    PanelSize size;
    // The work area need not start at 0, 0: on a second monitor its left edge is 1280.
    PanelRect area;
    PanelRect expected;
};

class CentreOverTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreOverTest, CentresOnTheOwnerInsideTheWorkArea) {
    const CentreCase& c = GetParam();
    EXPECT_EQ(CentreOver(c.owner, c.size, c.area), c.expected);
}

// Centring adds half the difference in size, truncated: 10 + (401 - 250) / 2 = 85. For a larger
// window the difference is negative: 300 + (400 - 500) / 2 = 250. At the bottom right, centring
// gives 850, 650, but the last places that fit are 1024 - 300 = 724 and 740 - 200 = 540.
INSTANTIATE_TEST_SUITE_P(
    Places, CentreOverTest,
    ::testing::Values(
        // The panel at the screen's top left and the About box, smaller than it.
        CentreCase{"SmallerThanTheOwner",
                   {0, 0, 400, 300},
                   {250, 110},
                   {0, 0, 1024, 768},
                   {75, 95, 250, 110}},
        CentreCase{"OddDifferencesTruncate",
                   {10, 20, 401, 301},
                   {250, 110},
                   {0, 0, 1024, 768},
                   {85, 115, 250, 110}},
        CentreCase{"LargerThanTheOwnerStillCentred",
                   {300, 300, 400, 300},
                   {500, 400},
                   {0, 0, 1024, 768},
                   {250, 250, 500, 400}},
        CentreCase{"PushedBackFromTheTopLeftEdge",
                   {-100, -50, 200, 100},
                   {300, 200},
                   {0, 0, 1024, 768},
                   {0, 0, 300, 200}},
        CentreCase{"PushedBackFromTheBottomRightEdge",
                   {900, 700, 200, 100},
                   {300, 200},
                   {0, 0, 1024, 740},
                   {724, 540, 300, 200}},
        CentreCase{"OnASecondMonitor",
                   {1500, 100, 400, 300},
                   {250, 110},
                   {1280, 0, 1920, 1040},
                   {1575, 195, 250, 110}},
        CentreCase{"LargerThanTheWorkAreaIsCutToIt",
                   {0, 0, 400, 300},
                   {900, 900},
                   {0, 0, 800, 600},
                   {0, 0, 800, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
