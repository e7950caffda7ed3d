// The reader thread against the scripted layer, where a purge can be placed between the
// reader's count of the driver's bytes and its read of them.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "fake_port.h"
#include "port_probe.h"

using namespace commapi;

namespace {

class ReaderFault : public FakeLayerTest {};

// A chunk stored in the ring wakes a waiting ring read even when the reader's next read is
// left waiting for bytes a purge took away after the reader had counted them.
TEST_F(ReaderFault, ChunkWakesTheWaitingReadWhileTheNextReadWaits) {
    {
        auto lock = fake::Lock();
        fake::S().pendShortReads = true;
        // First read: more bytes come in behind the counted ones. Second read: they are purged
        // after the count, so that read waits for bytes that are not coming.
        fake::S().beforeRead = [reads = 0](fake::Device& device) mutable {
            if (++reads == 1) {
                device.input.insert(device.input.end(), 5, 'b');
            } else if (reads == 2) {
                device.input.clear();
            }
        };
    }
    PortProbe port(1);
    port.CurrPort(kFakePort - 1);
    ASSERT_EQ(port.Initialize(), CERR_NONE);
    ASSERT_TRUE(WaitForCalls("WaitCommEvent", 1));
    port.SetAsyncTimeOut(30000);  // far beyond the bound below
    std::future<std::string> read = std::async(std::launch::async, [&port] {
        std::string out(100, '\0');
        unsigned long count = 0;
        port.Read(reinterpret_cast<unsigned char*>(out.data()), out.size(), count);
        out.resize(count);
        return out;
    });
    ASSERT_TRUE(WaitForCalls("WaitForSingleObject", 1));  // the ring read waits
    fake::Feed(kFakePort, std::vector<unsigned char>(10, 'a'));
    const bool woken = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!woken) {
        // Ends the stranded read, so the test ends instead of waiting out the time-out.
        fake::Feed(kFakePort, std::vector<unsigned char>(4096, 'x'));
    }
    EXPECT_TRUE(woken) << "the stored chunk waited behind the reader's next read";
    EXPECT_EQ(read.get(), std::string(10, 'a'));
    EXPECT_EQ(port.Deinstall(), CERR_NONE);
}

}  // namespace
