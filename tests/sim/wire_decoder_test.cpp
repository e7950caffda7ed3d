/*
 * Feeds byte sequences to the wire decoder and checks the events, the wheel speeds, the counters
 * and whether a command still waits for its value. Each table row is run through a fresh decoder,
 * chunk by chunk, and its events are turned into short texts that can be compared as a list. A
 * separate test looks at the wheel speeds stored in the events themselves, which the short texts
 * leave out.
 */
#include "wire_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// "C1:3F" for a pair, "BC" for stop, "?7F/value" and the like for a byte that fits nothing.
std::string Brief(const WireEvent& e) {
    char text[32];
    // Stop is tested before the general case because it has no value byte to print.
    if (e.known && e.command == WireCommand::Stop) {
        return "BC";
    }
    if (e.known) {
        std::snprintf(text, sizeof text, "%02X:%02X", static_cast<unsigned>(e.command), e.value);
        return text;
    }
    // Any reason other than the two named ones is shown as "cut": a command whose value never came
    // because another command followed.
    const char* why = e.reason == UnknownReason::NotACommand        ? "command"
                      : e.reason == UnknownReason::ValueWithoutPair ? "value"
                                                                    : "cut";
    std::snprintf(text, sizeof text, "?%02X/%s", e.byte, why);
    return text;
}

struct DecodeCase {
    const char* name;
    std::vector<Bytes> chunks;  // fed one Feed call each
    std::vector<std::string> events;
    WheelSpeeds wheels;
    WireCounts counts;
    // True when the last byte fed was a command still waiting for its value.
    bool pending;
};

class WireDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(WireDecoderTest, Decodes) {
    const DecodeCase& c = GetParam();
    WireDecoder decoder;
    std::vector<std::string> events;
    // One decoder takes all the chunks of a case, so a pair split between two Feed calls has to be
    // joined from kept state.
    for (const Bytes& chunk : c.chunks) {
        for (const WireEvent& e : decoder.Feed(chunk)) {
            events.push_back(Brief(e));
        }
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(decoder.wheels(), c.wheels);
    EXPECT_EQ(decoder.counts().bytes, c.counts.bytes);
    EXPECT_EQ(decoder.counts().commands, c.counts.commands);
    EXPECT_EQ(decoder.counts().unknown, c.counts.unknown);
    EXPECT_EQ(decoder.pairPending(), c.pending);
}

// In the rows, bytes below 0x80 are values and the others are commands, known or not. The counts
// are bytes, commands and unknown. A waiting command is counted only as a byte: C2 3F C6 gives 3,
// 1, 0. Once cut off it becomes unknown: C5 3F C1 BC gives 4 bytes, 2 commands (the pair and the
// stop) and 1 unknown.
const DecodeCase kCases[] = {
    {"LeftForward", {{0xC1, 0x3F}}, {"C1:3F"}, {63, 0}, {2, 1, 0}, false},
    {"LeftBackward", {{0xC2, 0x3F}}, {"C2:3F"}, {-63, 0}, {2, 1, 0}, false},
    {"RightForward", {{0xC5, 0x1F}}, {"C5:1F"}, {0, 31}, {2, 1, 0}, false},
    {"RightBackward", {{0xC6, 0x7F}}, {"C6:7F"}, {0, -127}, {2, 1, 0}, false},
    {"PanelForward", {{0xC1, 0x3F, 0xC5, 0x3F}}, {"C1:3F", "C5:3F"}, {63, 63}, {4, 2, 0}, false},
    {"PanelBackward", {{0xC2, 0x3F, 0xC6, 0x3F}}, {"C2:3F", "C6:3F"}, {-63, -63}, {4, 2, 0}, false},
    {"PanelLeftTurnDrivesRightWheel",
     {{0xC5, 0x1F, 0xC1, 0x00}},
     {"C5:1F", "C1:00"},
     {0, 31},
     {4, 2, 0},
     false},
    {"PanelRightTurnDrivesLeftWheel",
     {{0xC1, 0x1F, 0xC5, 0x00}},
     {"C1:1F", "C5:00"},
     {31, 0},
     {4, 2, 0},
     false},
    {"StopZeroesBothWheels",
     {{0xC1, 0x3F, 0xC6, 0x10, 0xBC}},
     {"C1:3F", "C6:10", "BC"},
     {0, 0},
     {5, 3, 0},
     false},
    {"PairSplitAcrossReads",
     {{0xC1}, {0x3F, 0xC5}, {0x3F}},
     {"C1:3F", "C5:3F"},
     {63, 63},
     {4, 2, 0},
     false},
    {"PairStillWaitingForValue", {{0xC2, 0x3F, 0xC6}}, {"C2:3F"}, {-63, 0}, {3, 1, 0}, true},
    {"ValueWithoutCommand", {{0x3F}}, {"?3F/value"}, {0, 0}, {1, 0, 1}, false},
    {"SecondValueAfterPair",
     {{0xC1, 0x10, 0x20}},
     {"C1:10", "?20/value"},
     {16, 0},
     {3, 1, 1},
     false},
    {"UnknownCommandByte",
     {{0xFF, 0x80, 0xC3}},
     {"?FF/command", "?80/command", "?C3/command"},
     {0, 0},
     {3, 0, 3},
     false},
    // The value after an unknown command byte has no command of its own.
    {"UnknownCommandThenValue",
     {{0xC3, 0x10}},
     {"?C3/command", "?10/value"},
     {0, 0},
     {2, 0, 2},
     false},
    {"PairCutByNextCommand",
     {{0xC1}, {0xC5, 0x20}},
     {"?C1/cut", "C5:20"},
     {0, 32},
     {3, 1, 1},
     false},
    {"PairCutByStop",
     {{0xC5, 0x3F, 0xC1, 0xBC}},
     {"C5:3F", "?C1/cut", "BC"},
     {0, 0},
     {4, 2, 1},
     false},
    {"KeepsDecodingAfterGarbage",
     {{0x00, 0xFE}, {0xC1, 0x3F}},
     {"?00/value", "?FE/command", "C1:3F"},
     {63, 0},
     {4, 1, 2},
     false},
    {"NothingFed", {{}}, {}, {0, 0}, {0, 0, 0}, false},
};

// The case name becomes the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Wire, WireDecoderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WireDecoderEvents, CarryTheWheelSpeedsAfterEachEvent) {
    WireDecoder decoder;
    // Six bytes give four events: two pairs, the stray 0x55 and the stop. All go in with one call,
    // so the decoder has already stopped when the events are examined. The first must still say 63
    // and 0, which shows that each event holds the speeds of its own moment.
    const auto events = decoder.Feed(Bytes{0xC1, 0x3F, 0xC5, 0x1F, 0x55, 0xBC});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].wheels, (WheelSpeeds{63, 0}));
    EXPECT_EQ(events[1].wheels, (WheelSpeeds{63, 31}));
    EXPECT_EQ(events[2].wheels, (WheelSpeeds{63, 31}));  // the unknown byte changes nothing
    EXPECT_EQ(events[3].wheels, (WheelSpeeds{0, 0}));
}

}  // namespace
