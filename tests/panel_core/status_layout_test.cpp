#include <gtest/gtest.h>

#include <string>

#include "status_layout.h"

namespace {

struct LayoutCase {
    const char* name;
    PanelRect client;
    PanelSize picture;
    PanelSize header, keys, actions;
    StatusLayout expected;
};

class LayOutStatusViewTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayOutStatusViewTest, PlacesStripPictureAndLegend) {
    const LayoutCase& c = GetParam();
    const StatusLayout got = LayOutStatusView(c.client, c.picture, c.header, c.keys, c.actions);
    EXPECT_EQ(got.strip, c.expected.strip);
    EXPECT_EQ(got.body, c.expected.body);
    EXPECT_EQ(got.picture, c.expected.picture);
    EXPECT_EQ(got.legendHeader, c.expected.legendHeader);
    EXPECT_EQ(got.legendKeys, c.expected.legendKeys);
    EXPECT_EQ(got.legendActions, c.expected.legendActions);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LayOutStatusViewTest,
    ::testing::Values(
        // The panel's own client area inside its edge, with its 180 by 150 picture.
        LayoutCase{"PictureCentredInTheBody",
                   {2, 2, 390, 240},
                   {180, 150},
                   {100, 18},
                   {90, 90},
                   {130, 90},
                   {{2, 2, 390, 30},
                    {2, 32, 390, 210},
                    {2, 62, 180, 150},
                    {182, 62, 100, 18},
                    {182, 80, 100, 90},
                    {282, 80, 130, 90}}},
        // An odd remainder is dropped: the picture sits half a pixel high.
        LayoutCase{"OddRemainderIsDropped",
                   {0, 0, 200, 131},
                   {50, 100},
                   {10, 5},
                   {20, 25},
                   {30, 25},
                   {{0, 0, 200, 30},
                    {0, 30, 200, 101},
                    {0, 30, 50, 100},
                    {50, 30, 10, 5},
                    {50, 35, 10, 25},
                    {60, 35, 30, 25}}},
        // A body shorter than the picture lifts it over the strip by the truncated half.
        LayoutCase{"ShortBodyLiftsThePictureByTheTruncatedHalf",
                   {0, 0, 200, 100},
                   {50, 75},
                   {10, 5},
                   {20, 25},
                   {30, 25},
                   {{0, 0, 200, 30},
                    {0, 30, 200, 70},
                    {0, 28, 50, 75},
                    {50, 28, 10, 5},
                    {50, 33, 10, 25},
                    {60, 33, 30, 25}}},
        // Without a picture the legend starts at the left edge, half way down the body.
        LayoutCase{"NoPicture",
                   {2, 2, 390, 240},
                   {0, 0},
                   {100, 18},
                   {90, 90},
                   {130, 90},
                   {{2, 2, 390, 30},
                    {2, 32, 390, 210},
                    {2, 137, 0, 0},
                    {2, 137, 100, 18},
                    {2, 155, 100, 90},
                    {102, 155, 130, 90}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
