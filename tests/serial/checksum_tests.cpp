// Check values of the four checksum routines.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "case_name.h"
#include "comms.h"

namespace {

// Compares the four checksum routines of CComms with fixed check values. Crc16, Crc32 and Bcc take
// a whole block and its length, so one table of blocks drives all three; CrcCCIT takes a running
// value and one byte, so it is tested first as a single step and then chained over a string.
// Blocks are kept as std::string, and the size is passed separately, so a block may contain a zero
// byte.
const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

struct BlockCase {
    std::string data;
    unsigned short crc16;
    unsigned long crc32;
    unsigned char bcc;
};

class BlockChecksumTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockChecksumTest, MatchesCheckValues) {
    CComms comms;
    const BlockCase& c = GetParam();
    const auto size = static_cast<unsigned long>(c.data.size());
    EXPECT_EQ(comms.Crc16(Bytes(c.data), size), c.crc16);
    EXPECT_EQ(comms.Crc32(Bytes(c.data), size), c.crc32);
    EXPECT_EQ(comms.Bcc(Bytes(c.data), size), c.bcc);
}

// The Bcc column is the byte sum modulo 256: "abc" adds up to 97 + 98 + 99 = 294 = 0x126, which
// leaves 0x26. The zero byte needs the count constructor, because a "\0" literal would become an
// empty string and merely repeat the last case.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockChecksumTest,
    ::testing::Values(BlockCase{"123456789", 0xBB3D, 0x89A1897Ful, 0xDD},
                      BlockCase{"abc", 0x9738, 0x2C17398Cul, 0x26},
                      BlockCase{std::string(1, '\x01'), 0xC0C1, 0x04C11DB7ul, 0x01},
                      BlockCase{std::string(1, '\0'), 0, 0, 0},
                      // The last table entry.
                      BlockCase{"\xFF", 0x4040, 0xB1F740B4ul, 0xFF}, BlockCase{"", 0, 0, 0}),
    [](const auto& info) { return case_name::Text(info.param.data); });

struct StepCase {
    unsigned short start;
    unsigned short byte;
    unsigned short result;
};

class CrcCcittStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(CrcCcittStepTest, OneByteStep) {
    CComms comms;
    EXPECT_EQ(comms.CrcCCIT(GetParam().start, GetParam().byte), GetParam().result);
}

// 0x0141 must give the same result as 0x41: only the low eight bits of the byte argument count.
INSTANTIATE_TEST_SUITE_P(Steps, CrcCcittStepTest,
                         ::testing::Values(StepCase{0, 0x41, 0x58E5}, StepCase{0, 0x0141, 0x58E5},
                                           StepCase{0xFFFF, 0, 0xE1F0}),
                         [](const auto& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "From%04X_Byte%04X", info.param.start,
                                           info.param.byte);
                             return std::string(name);
                         });

unsigned short CrcCcittOver(CComms& comms, unsigned short start, const std::string& text) {
    unsigned short crc = start;
    for (unsigned char c : text) {
        crc = comms.CrcCCIT(crc, c);
    }
    return crc;
}

TEST(ChecksumTest, MissingBlockCountsAsEmpty) {
    CComms comms;
    // The length stays at 9, so the null pointer alone has to bring about the result of an empty
    // block.
    EXPECT_EQ(comms.Crc16(nullptr, 9), 0);
    EXPECT_EQ(comms.Crc32(nullptr, 9), 0ul);
    EXPECT_EQ(comms.Bcc(nullptr, 9), 0);
}

TEST(BccTest, SumWrapsModulo256) {
    CComms comms;
    // 0xFF + 0x02 = 0x101, cut to 0x01. An exclusive-or would give 0xFD, so this input also tells
    // the two kinds of check byte apart.
    const unsigned char data[] = {0xFF, 0x02};
    EXPECT_EQ(comms.Bcc(data, 2), 0x01);
}

TEST(CrcCcittTest, RunningValueGivesStandardCheckValues) {
    CComms comms;
    // The routine keeps no start value of its own: the caller's first value alone decides which of
    // the two standard results comes out.
    EXPECT_EQ(CrcCcittOver(comms, 0xFFFF, "123456789"), 0x29B1);
    EXPECT_EQ(CrcCcittOver(comms, 0, "123456789"), 0x31C3);
}

}  // namespace
