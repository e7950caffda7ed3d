/*
 * Checks the wording that the panel shows for motion states, the key legend, ports and USB
 * adapters. Four tables feed the text functions with normal and odd values, and a single plain
 * test covers the legend. The expected strings are written out in full, so a change of wording or
 * spacing in those functions has to be repeated here.
 */
#include <gtest/gtest.h>

#include <string>

#include "panel_texts.h"
#include "robot_link.h"

namespace {

struct StateTextCase {
    const char* name;
    // An int and not a MotionState, so that the table can also pass 5 and -1, which lie just
    // outside the five states.
    int state;
    const char* text;
};

class MotionStateTextTest : public ::testing::TestWithParam<StateTextCase> {};

// EXPECT_STREQ compares the characters and not the pointers. It also tells a null pointer from an
// empty string, so an unknown state must give a real "" that can be shown as it is.
TEST_P(MotionStateTextTest, NamesTheFiveStatesAndNothingElse) {
    EXPECT_STREQ(MotionStateText(GetParam().state), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    States, MotionStateTextTest,
    ::testing::Values(StateTextCase{"Stopped", STATE_STOPPED, "STOPPED"},
                      StateTextCase{"Forward", STATE_FORWARD, "MOVING FORWARD"},
                      StateTextCase{"Backward", STATE_BACKWARD, "MOVING BACKWARD"},
                      StateTextCase{"TurningLeft", STATE_TURNING_LEFT, "TURNING LEFT"},
                      StateTextCase{"TurningRight", STATE_TURNING_RIGHT, "TURNING RIGHT"},
                      StateTextCase{"PastTheLast", 5, ""}, StateTextCase{"Negative", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The two texts are read side by side, so line n of one must explain line n of the other: the
// third lines are Arrow Left and Turn Left. Both end with a line break after the fifth line.
TEST(LegendTextTest, KeysAndActionsStandLineByLineInTheSameOrder) {
    EXPECT_EQ(LegendKeysText(), "Arrow Up\nArrow Down\nArrow Left\nArrow Right\nSpace\n");
    EXPECT_EQ(LegendActionsText(),
              "Moving Forward\nMoving Backward\nTurn Left\nTurn Right\nStop\n");
}

struct PortTextCase {
    const char* name;
    int port;
    const char* portName;
    const char* cannotOpen;
};

class PortTextTest : public ::testing::TestWithParam<PortTextCase> {};

// The number is written as given, with no range check: 300 gives COM300 and -1 gives COM-1. An
// error text can thus name the very port that was asked for.
TEST_P(PortTextTest, NamesThePortWithoutLeadingZeros) {
    EXPECT_EQ(PortName(GetParam().port), GetParam().portName);
    EXPECT_EQ(CannotOpenPortText(GetParam().port), GetParam().cannotOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PortTextTest,
    ::testing::Values(PortTextCase{"One", 1, "COM1", "Cannot open COM port [COM1]"},
                      PortTextCase{"ThreeDigits", 255, "COM255", "Cannot open COM port [COM255]"},
                      PortTextCase{"Zero", 0, "COM0", "Cannot open COM port [COM0]"},
                      PortTextCase{"OutOfRange", 300, "COM300", "Cannot open COM port [COM300]"},
                      PortTextCase{"Negative", -1, "COM-1", "Cannot open COM port [COM-1]"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ItemCase {
    const char* name;
    int port;
    const char* device;
    const char* adapter;
    const char* text;
};

class PortItemTextTest : public ::testing::TestWithParam<ItemCase> {};

// Empty parts take their punctuation with them. Port 7 without a device is just "COM7", with no
// colon, and port 1 without an adapter has no brackets.
TEST_P(PortItemTextTest, ShowsThePortItsDeviceAndTheAdapter) {
    EXPECT_EQ(PortItemText(GetParam().port, GetParam().device, GetParam().adapter),
              GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Items, PortItemTextTest,
    ::testing::Values(ItemCase{"BuiltIn", 1, "/dev/ttyS0", "", "COM1: /dev/ttyS0"},
                      ItemCase{"UsbAdapter", 33, "/dev/ttyUSB0", "FT232R USB UART",
                               "COM33: /dev/ttyUSB0 (FT232R USB UART)"},
                      ItemCase{"NoDevice", 7, "", "", "COM7"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AdapterCase {
    const char* name;
    bool usb;
    const char* product;
    const char* description;
    const char* text;
};

class PortAdapterTextTest : public ::testing::TestWithParam<AdapterCase> {};

// The product name comes first, and the description stands in when a USB port has no product. For
// a port that is not USB the result is empty even if it has a description, as with "16550A UART".
TEST_P(PortAdapterTextTest, NamesOnlyUsbAdapters) {
    CommPortDetails port;
    port.number = 33;
    port.device = "/dev/ttyUSB0";
    port.usb = GetParam().usb;
    port.product = GetParam().product;
    port.description = GetParam().description;
    EXPECT_EQ(PortAdapterText(port), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Adapters, PortAdapterTextTest,
                         ::testing::Values(AdapterCase{"Product", true, "FT232R USB UART",
                                                       "FT232R USB UART (FTDI)", "FT232R USB UART"},
                                           AdapterCase{"NoProduct", true, "",
                                                       "Prolific USB serial adapter",
                                                       "Prolific USB serial adapter"},
                                           AdapterCase{"BuiltIn", false, "", "16550A UART", ""},
                                           AdapterCase{"Pty", false, "", "pseudo-terminal", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
