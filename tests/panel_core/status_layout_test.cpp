/*
 * Checks the panel's geometry and text fitting against worked numbers. LayOutStatusView splits the
 * client area into strip and body and places the picture and the legend's three parts;
 * LinkLineRect takes that finished layout and finds room for text at the body's foot. FitTextLines
 * and ShortenInTheMiddle measure text through a function passed to them, so the tests give a fixed
 * width per byte in place of a font. ScaleForDpi and StripTextColour are checked by themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "link_texts.h"
#include "status_layout.h"

namespace {

// Rectangles are left, top, width, height; sizes are width, height. The expected layout lists
// strip, body, picture, legend header, keys and actions, in that order.
struct LayoutCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    PanelRect client;
    PanelSize picture;
    PanelSize header, keys, actions;
    StatusLayout expected;
};

class LayOutStatusViewTest : public ::testing::TestWithParam<LayoutCase> {};

// No dpi is passed here, and the expected strips are 30 pixels high, the unscaled height.
TEST_P(LayOutStatusViewTest, PlacesStripPictureAndLegend) {
    const LayoutCase& c = GetParam();
    const StatusLayout got = LayOutStatusView(c.client, c.picture, c.header, c.keys, c.actions);
    // Each rectangle has its own check, so a failure names the part that is off and the others are
    // still compared.
    EXPECT_EQ(got.strip, c.expected.strip);
    EXPECT_EQ(got.body, c.expected.body);
    EXPECT_EQ(got.picture, c.expected.picture);
    EXPECT_EQ(got.legendHeader, c.expected.legendHeader);
    EXPECT_EQ(got.legendKeys, c.expected.legendKeys);
    EXPECT_EQ(got.legendActions, c.expected.legendActions);
}

// The first case in numbers: the strip takes 30 of 240 rows, leaving a body of 210 from row 32.
// The picture's top is 32 + (210 - 150) / 2 = 62. The legend would start at the picture's right
// edge, 2 + 180 = 182. Its left column is as wide as the wider of header and keys, 100, so the
// actions would end at 182 + 100 + 130 = 412, past the client's edge at 392. Moving 20 left gives
// 162 for header and keys and 262 for the actions; both stand below the header at 62 + 18 = 80.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LayOutStatusViewTest,
    ::testing::Values(
        // The panel's own client area inside its edge, with its 180 by 150 picture; the legend
        // would end 20 pixels past the edge, so it moves 20 pixels left.
        LayoutCase{"PictureCentredInTheBody",
                   {2, 2, 390, 240},
                   {180, 150},
                   {100, 18},
                   {90, 90},
                   {130, 90},
                   {{2, 2, 390, 30},
                    {2, 32, 390, 210},
                    {2, 62, 180, 150},
                    {162, 62, 100, 18},
                    {162, 80, 100, 90},
                    {262, 80, 130, 90}}},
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
                    {102, 155, 130, 90}}},
        // Exactly as wide as the client: the legend stays beside the picture.
        LayoutCase{"LegendThatJustFitsStaysBesideThePicture",
                   {2, 2, 390, 240},
                   {180, 150},
                   {100, 18},
                   {90, 90},
                   {110, 90},
                   {{2, 2, 390, 30},
                    {2, 32, 390, 210},
                    {2, 62, 180, 150},
                    {182, 62, 100, 18},
                    {182, 80, 100, 90},
                    {282, 80, 110, 90}}},
        // One pixel too wide: the whole legend moves one pixel left, over the picture.
        LayoutCase{"LegendOnePixelTooWideMovesOnePixelLeft",
                   {2, 2, 390, 240},
                   {180, 150},
                   {100, 18},
                   {90, 90},
                   {111, 90},
                   {{2, 2, 390, 30},
                    {2, 32, 390, 210},
                    {2, 62, 180, 150},
                    {181, 62, 100, 18},
                    {181, 80, 100, 90},
                    {281, 80, 111, 90}}},
        // The panel's view with a thick frame: the actions end at the client's right edge.
        LayoutCase{"LegendWiderThanTheRoomEndsAtTheRightEdge",
                   {2, 2, 380, 230},
                   {180, 172},
                   {103, 19},
                   {86, 95},
                   {128, 95},
                   {{2, 2, 380, 30},
                    {2, 32, 380, 200},
                    {2, 46, 180, 172},
                    {151, 46, 103, 19},
                    {151, 65, 103, 95},
                    {254, 65, 128, 95}}},
        // Wider than the whole client: it starts at the left edge and goes no further left.
        LayoutCase{"LegendWiderThanTheClientStartsAtTheLeftEdge",
                   {2, 2, 200, 240},
                   {180, 150},
                   {100, 18},
                   {90, 90},
                   {130, 90},
                   {{2, 2, 200, 30},
                    {2, 32, 200, 210},
                    {2, 62, 180, 150},
                    {2, 62, 100, 18},
                    {2, 80, 100, 90},
                    {102, 80, 130, 90}}}),
    [](const auto& info) { return std::string(info.param.name); });

// At 144 dpi lengths grow by half, so the strip is 45 high and the margin of 4 becomes 6. The
// sizes of picture and legend are passed in already scaled and are used as they are.
TEST(LayOutStatusViewDpiTest, TheStripAndTheLinkLineMarginScaleWithTheDpi) {
    const StatusLayout at144 =
        LayOutStatusView({3, 3, 585, 370}, {270, 258}, {150, 27}, {129, 143}, {192, 143}, 144);
    EXPECT_EQ(at144.strip, (PanelRect{3, 3, 585, 45}));
    EXPECT_EQ(at144.body, (PanelRect{3, 48, 585, 325}));
    // The body has 325 - 258 = 67 rows to spare; half of that, truncated, is 33, and 48 + 33 = 81.
    EXPECT_EQ(at144.picture, (PanelRect{3, 81, 270, 258}));
    EXPECT_EQ(at144.legendActions.Right(), 588);  // 273 + 150 + 192 = 615 would be cut
    // Two lines of 22 make 44 rows, ending 6 above the body's foot: 48 + 325 - 6 - 44 = 323. The
    // width loses the margin on both sides, 585 - 12 = 573.
    EXPECT_EQ(LinkLineRect(at144, 22), (PanelRect{9, 323, 573, 44}));
}

struct ScaleCase {
    int length, dpi, expected;
};

class ScaleForDpiTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleForDpiTest, RoundsToTheNearestPixel) {
    EXPECT_EQ(ScaleForDpi(GetParam().length, GetParam().dpi), GetParam().expected);
}

// These cases have no names, so they are numbered from 0 by position; inserting one in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Lengths, ScaleForDpiTest,
                         ::testing::Values(ScaleCase{30, 96, 30}, ScaleCase{30, 144, 45},
                                           ScaleCase{13, 144, 20}, ScaleCase{13, 120, 16},
                                           ScaleCase{4, 120, 5}, ScaleCase{400, 192, 800},
                                           ScaleCase{-3, 144, -5}, ScaleCase{0, 144, 0}));

struct LinkLineCase {
    const char* name;
    int lineHeight, lineCount;
    PanelRect expected;
};

class LinkLineRectTest : public ::testing::TestWithParam<LinkLineCase> {};

// The rectangle is anchored at the bottom: its foot stays 4 pixels above the body's foot, at 232 -
// 4 = 228, and more lines move only its top.
TEST_P(LinkLineRectTest, StandsOnTheFootOfTheBody) {
    // A body 200 rows high from row 32.
    const StatusLayout layout =
        LayOutStatusView({2, 2, 390, 230}, {180, 172}, {100, 18}, {90, 90}, {110, 90});
    EXPECT_EQ(LinkLineRect(layout, GetParam().lineHeight, GetParam().lineCount),
              GetParam().expected);
}

// Room is kept for at least two lines, so one line of 15 still gets 30 rows from 198. Four lines
// need 60 and start at 228 - 60 = 168. Forty would need 600, but the height stops at 200 - 8 =
// 192, the body less a margin at top and foot.
INSTANTIATE_TEST_SUITE_P(
    Lines, LinkLineRectTest,
    ::testing::Values(LinkLineCase{"OneLineKeepsTwoLinesRoom", 15, 1, {6, 198, 382, 30}},
                      LinkLineCase{"TwoLines", 15, 2, {6, 198, 382, 30}},
                      LinkLineCase{"FourLinesGrowUpward", 15, 4, {6, 168, 382, 60}},
                      LinkLineCase{"NeverTallerThanTheBody", 15, 40, {6, 36, 382, 192}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ten pixels a byte: widths are easy to follow.
int TenAByte(std::string_view text) {
    // Counts bytes, not characters, so a two-byte UTF-8 character is 20 wide.
    return static_cast<int>(text.size()) * 10;
}

struct FitCase {
    const char* name;
    const char* text;
    int width;
    std::vector<std::string> expected;
};

class FitTextLinesTest : public ::testing::TestWithParam<FitCase> {};

// Lines are filled word by word; a word is shortened only if it would not fit on a line of its
// own.
TEST_P(FitTextLinesTest, BreaksAtSpacesAndShortensOnlyWordsWiderThanALine) {
    const FitCase& c = GetParam();
    const std::vector<std::string> lines = FitTextLines(c.text, c.width, TenAByte);
    EXPECT_EQ(lines, c.expected);
    // Holds for widths of 30 and more. The three dots alone are 30 wide here and are returned even
    // where they do not fit, so a narrower case with a long word would fail this check.
    for (const std::string& line : lines) {
        EXPECT_LE(TenAByte(line), c.width) << line;
    }
}

// In the path case the room is 20 bytes. The bracketed path is longer than that, so it keeps 9
// bytes of its start and 8 of its end around the three dots, exactly 20. It then fills a line by
// itself, which leaves COM5 alone before it. In the last case the 12-byte path fits a line of 120
// exactly, so it moves down whole instead of being cut to stay beside the x.
INSTANTIATE_TEST_SUITE_P(
    Texts, FitTextLinesTest,
    ::testing::Values(
        FitCase{"FitsOnOneLine", "COM1: connected.", 160, {"COM1: connected."}},
        FitCase{"EmptyGivesNoLines", "", 100, {}},
        FitCase{"BreaksAtTheLastSpaceThatFits",
                "COM1: not connected; trying again",
                200,
                {"COM1: not connected;", "trying again"}},
        FitCase{"ALineExactlyAsWideAsTheRoom", "abcd efgh", 90, {"abcd efgh"}},
        FitCase{"RunsOfSpacesCountAsOne", "ab   cd", 50, {"ab cd"}},
        FitCase{"MoreThanTwoLinesAreAllKept",
                "one two three four five six",
                100,
                {"one two", "three four", "five six"}},
        FitCase{"ALongPathLosesItsMiddle",
                "COM5 (/dev/serial/by-id/usb-FTDI_FT232R-if00-port0): not connected.",
                200,
                {"COM5", "(/dev/ser...-port0):", "not connected."}},
        FitCase{"AWordThatFitsALineIsNotShortened", "x /dev/ttyUSB0", 120, {"x", "/dev/ttyUSB0"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShortenCase {
    const char* name;
    const char* word;
    int width;
    const char* expected;
};

class ShortenInTheMiddleTest : public ::testing::TestWithParam<ShortenCase> {};

// A word that fits comes back unchanged. Otherwise the dots take their width first and the rest is
// shared between start and end, with the odd byte going to the start.
TEST_P(ShortenInTheMiddleTest, KeepsTheStartAndTheEnd) {
    EXPECT_EQ(ShortenInTheMiddle(GetParam().word, GetParam().width, TenAByte), GetParam().expected);
}

// With room for 6 bytes the dots leave 3, split as 2 and 1: "ab...g". With room for 7 they leave
// 4, split evenly. In the UTF-8 case 3 bytes are left: the start takes one whole character, and
// the single byte left for the end would split one, so the end stays empty and the result is 50
// wide, not 60.
INSTANTIATE_TEST_SUITE_P(Words, ShortenInTheMiddleTest,
                         ::testing::Values(ShortenCase{"Fits", "abcdef", 60, "abcdef"},
                                           ShortenCase{"OneTooMany", "abcdefg", 60, "ab...g"},
                                           ShortenCase{"EvenSplit", "abcdefghij", 70, "ab...ij"},
                                           ShortenCase{"NoRoomForAnyOfIt", "abcdef", 20, "..."},
                                           // Two-byte characters are never split: "é" is C3 A9.
                                           ShortenCase{"KeepsUtf8Whole",
                                                       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 60,
                                                       "\xC3\xA9..."}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StripColourCase {
    const char* name;
    const char* text;
    bool trouble;
};

class StripTextColourTest : public ::testing::TestWithParam<StripColourCase> {};

// Amber marks the two texts that say the link is down; other texts, including the one for a
// connection still being made, stay white.
TEST_P(StripTextColourTest, OnlyAnUnreachableRobotChangesTheTextColour) {
    const PanelColour colour = StripTextColour(GetParam().text);
    const PanelColour expected =
        GetParam().trouble ? PanelColour{255, 200, 0} : PanelColour{255, 255, 255};
    // Compared channel by channel, so a failure shows which one differs.
    EXPECT_EQ(colour.red, expected.red);
    EXPECT_EQ(colour.green, expected.green);
    EXPECT_EQ(colour.blue, expected.blue);
}

// The match is on the text itself, so rewording either of the first two texts means changing this
// table and StripTextColour together.
INSTANTIATE_TEST_SUITE_P(Texts, StripTextColourTest,
                         ::testing::Values(StripColourCase{"NotConnected", "NOT CONNECTED", true},
                                           StripColourCase{"LinkLost", "LINK LOST", true},
                                           StripColourCase{"Connecting", "CONNECTING...", false},
                                           StripColourCase{"Stopped", "STOPPED", false},
                                           StripColourCase{"Moving", "MOVING BACKWARD", false},
                                           StripColourCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
