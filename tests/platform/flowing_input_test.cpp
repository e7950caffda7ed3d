// Event waits while a stream flows: the device is read before it is polled, and once the
// stream stops the wait blocks again and ends only for the usual reasons.

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform_fixture.h"

using namespace commapi;

namespace {

constexpr DWORD kChunk = 3000;  // more than a stream-sized read, less than one device read

std::vector<unsigned char> Pattern(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

class FlowingInput : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Open(FILE_FLAG_OVERLAPPED);
        ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    }

    bool Flowing() {
        const std::shared_ptr<linux_detail::PortObject> port = linux_detail::FindPort(m_handle);
        std::lock_guard lock(port->input.mutex);
        return port->input.flowing;
    }

    // Waits for bytes and reads what the count says; the bytes read.
    std::vector<unsigned char> WaitAndRead() {
        DWORD mask = 0;
        EXPECT_TRUE(WaitCommEvent(m_handle, &mask, nullptr));
        EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
        DWORD errors = 0;
        COMSTAT status{};
        EXPECT_TRUE(ClearCommError(m_handle, &errors, &status));
        std::vector<unsigned char> bytes(status.cbInQue);
        DWORD done = 0;
        if (!bytes.empty()) {
            EXPECT_TRUE(ReadFile(m_handle, bytes.data(), status.cbInQue, &done, nullptr));
        }
        bytes.resize(done);
        return bytes;
    }

    // A stream chunk taken in and read out: the port is left flowing with nothing held.
    void ReadOneStreamChunk() {
        const std::vector<unsigned char> sent = Pattern(kChunk);
        m_pty->Write(sent);
        WaitForInput(kChunk);
        std::vector<unsigned char> got;
        while (got.size() < kChunk) {
            const std::vector<unsigned char> more = WaitAndRead();
            got.insert(got.end(), more.begin(), more.end());
        }
        ASSERT_EQ(got, sent);
        ASSERT_TRUE(Flowing());
    }

    // The wait's result, or its error when it fails.
    std::future<DWORD> WaitInThread(DWORD& mask) {
        return std::async(std::launch::async, [this, &mask] {
            return WaitCommEvent(m_handle, &mask, nullptr) ? ERROR_SUCCESS : GetLastError();
        });
    }
};

TEST_F(FlowingInput, LongStreamArrivesWholeAndInOrder) {
    const std::vector<unsigned char> sent = Pattern(256 * 1024);
    std::future<void> writer = std::async(std::launch::async, [&] { m_pty->Write(sent); });
    std::vector<unsigned char> got;
    while (got.size() < sent.size() && !::testing::Test::HasFailure()) {
        const std::vector<unsigned char> more = WaitAndRead();
        got.insert(got.end(), more.begin(), more.end());
    }
    writer.get();
    EXPECT_EQ(got, sent);
}

TEST_F(FlowingInput, WaitAfterTheStreamStopsBlocksUntilAByteComes) {
    ASSERT_NO_FATAL_FAILURE(ReadOneStreamChunk());
    DWORD mask = 0xDEAD;
    std::future<DWORD> waiter = WaitInThread(mask);
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(Flowing());  // the read that found nothing ends the stream
    m_pty->Write(Bytes("z"));
    EXPECT_EQ(waiter.get(), ERROR_SUCCESS);
    EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
    EXPECT_EQ(WaitAndRead(), Bytes("z"));
}

// How a wait that follows a stream is ended other than by bytes.
enum class Ending { MaskOff, Close };

class FlowingWaitEnding : public FlowingInput, public ::testing::WithParamInterface<Ending> {};

TEST_P(FlowingWaitEnding, EndsPromptly) {
    ASSERT_NO_FATAL_FAILURE(ReadOneStreamChunk());
    DWORD mask = 0xDEAD;
    std::future<DWORD> waiter = WaitInThread(mask);
    AwaitBlockedCall(linux_detail::kEventLane);
    if (GetParam() == Ending::MaskOff) {
        ASSERT_TRUE(SetCommMask(m_handle, 0));
        EXPECT_EQ(waiter.get(), ERROR_SUCCESS);
    } else {
        ASSERT_TRUE(CloseHandle(m_handle));
        m_handle = INVALID_HANDLE_VALUE;
        EXPECT_EQ(waiter.get(), ERROR_OPERATION_ABORTED);
    }
    EXPECT_EQ(mask, 0u);
}

INSTANTIATE_TEST_SUITE_P(FlowingInput, FlowingWaitEnding,
                         ::testing::Values(Ending::MaskOff, Ending::Close));

TEST_F(FlowingInput, PurgeDropsTheStreamAndTheNextWaitBlocks) {
    ASSERT_NO_FATAL_FAILURE(ReadOneStreamChunk());
    m_pty->Write(Pattern(kChunk));
    WaitForInput(kChunk);
    ASSERT_TRUE(PurgeComm(m_handle, PURGE_RXCLEAR));
    DWORD errors = 0;
    COMSTAT status{};
    ASSERT_TRUE(ClearCommError(m_handle, &errors, &status));
    EXPECT_EQ(status.cbInQue, 0u);
    EXPECT_FALSE(Flowing());
    DWORD mask = 0xDEAD;
    std::future<DWORD> waiter = WaitInThread(mask);
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    m_pty->Write(Bytes("p"));
    EXPECT_EQ(waiter.get(), ERROR_SUCCESS);
    EXPECT_EQ(WaitAndRead(), Bytes("p"));
}

// The count after a wait that took in everything the device had costs no look at the device,
// but only once: a caller counting again and again for a whole message sees what came since.
TEST_F(FlowingInput, CountAfterAWaitSeesBytesThatCame) {
    m_pty->Write(Bytes("ab"));
    WaitForInput(2);
    DWORD mask = 0;
    ASSERT_TRUE(WaitCommEvent(m_handle, &mask, nullptr));
    DWORD errors = 0;
    COMSTAT status{};
    ASSERT_TRUE(ClearCommError(m_handle, &errors, &status));
    EXPECT_EQ(status.cbInQue, 2u);
    m_pty->Write(Bytes("cd"));
    WaitForInput(4);
    std::vector<unsigned char> got(4);
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(m_handle, got.data(), 4, &done, nullptr));
    got.resize(done);
    EXPECT_EQ(got, Bytes("abcd"));
}

}  // namespace
