// The string readers against the scripted layer: which form a call reaches.

#include <gtest/gtest.h>

#include "fake_port.h"
#include "port_probe.h"

using namespace commapi;

namespace {

class StringReader : public FakeLayerTest {
protected:
    void SetUp() override {
        FakeLayerTest::SetUp();
        port.CurrPort(kFakePort - 1);
        ASSERT_EQ(port.Initialize(), CERR_NONE);
        fake::Feed(kFakePort, {'A', 'B', 13, 'C'});
    }

    PortProbe port;
};

// A terminator held in a wider integer (a DWORD on Windows) still names the terminator: the call
// reads up to it and leaves the caller's variables alone but for the count.
TEST_F(StringReader, WideTerminatorReadsUpToIt) {
    unsigned char text[16] = {};
    unsigned long count = 99;
    unsigned long end = 13;
    EXPECT_EQ(port.GetString(text, count, end), CERR_NONE);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(end, 13u);
    EXPECT_EQ(text[2], 13);
}

TEST_F(StringReader, BoundedFormStopsAtTheBufferSize) {
    unsigned char text[2] = {};
    unsigned long count = 99;
    EXPECT_EQ(port.GetBoundedStringCR(text, sizeof text, count), CERR_BUFFER_SIZE);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[1], 'B');
}

}  // namespace
