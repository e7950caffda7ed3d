// Synchronous writes: data arrives whole, time-outs cut writes short, a dead line fails.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform_fixture.h"

using namespace commapi;

namespace {

class Writes : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Open();
    }

    BOOL Write(const std::vector<unsigned char>& data, DWORD& written) {
        written = 12345;
        return WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    }
};

std::vector<unsigned char> Pattern(std::size_t size) {
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    return data;
}

TEST_F(Writes, BytesArriveUnchanged) {
    SetTimeouts(0, 0, 0, 0, 0);
    std::vector<unsigned char> data = Pattern(256);  // every byte value, CR and LF included
    for (int i = 0; i < 256; ++i) {
        data[i] = static_cast<unsigned char>(i);
    }
    DWORD written = 0;
    ASSERT_TRUE(Write(data, written));
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(m_pty->Read(data.size()), data);
}

TEST_F(Writes, WithoutTimeoutALargeWriteWaitsUntilAllIsWritten) {
    SetTimeouts(0, 0, 0, 0, 0);
    const std::vector<unsigned char> data = Pattern(256 * 1024);  // more than the pty holds
    std::vector<unsigned char> received;
    std::thread reader([&] { received = m_pty->Read(data.size(), 10000); });
    DWORD written = 0;
    EXPECT_TRUE(Write(data, written));
    EXPECT_EQ(written, data.size());
    reader.join();
    EXPECT_EQ(received, data);
}

TEST_F(Writes, TotalTimeoutCutsAWriteShortButSucceeds) {
    SetTimeouts(0, 0, 0, 0, 100);  // nobody reads the master, so the pty fills up
    const std::vector<unsigned char> data = Pattern(1024 * 1024);
    DWORD written = 0;
    EXPECT_TRUE(Write(data, written));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());
    const std::vector<unsigned char> arrived = m_pty->Drain();
    EXPECT_EQ(arrived, std::vector<unsigned char>(data.begin(), data.begin() + arrived.size()));
}

TEST_F(Writes, WriteAfterTheMasterClosedFails) {
    SetTimeouts(0, 0, 0, 0, 0);
    m_pty->Close();
    DWORD written = 0;
    EXPECT_FALSE(Write(Bytes("lost"), written));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(written, 0u);
}

TEST_F(Writes, HangUpDuringABlockedWriteFailsInsteadOfHanging) {
    SetTimeouts(0, 0, 0, 0, 0);
    std::thread puller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty->Close();
    });
    DWORD written = 0;
    EXPECT_FALSE(Write(Pattern(1024 * 1024), written));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    puller.join();
}

TEST_F(Writes, PurgeAbortEndsABlockedWrite) {
    SetTimeouts(0, 0, 0, 0, 0);
    // A purge only ends a write already under way, so keep purging until the write is back:
    // on a slow machine the first purge may come before the write blocks.
    std::atomic<bool> writeDone{false};
    std::thread purger([&] {
        while (!writeDone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR);
        }
    });
    DWORD written = 0;
    const BOOL ok = Write(Pattern(1024 * 1024), written);
    const DWORD error = GetLastError();
    writeDone = true;
    purger.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
    EXPECT_LT(written, 1024u * 1024u);
}

// A port is shut by purging both ways, then closing: what the writes before reported as sent
// must still reach the other end.
TEST_F(Writes, PurgeAndCloseRightAfterWritesKeepWhatTheySent) {
    SetTimeouts(0, 0, 0, 0, 0);
    std::vector<unsigned char> sent;
    for (int round = 0; round < 256; ++round) {  // the loss was a race: give it many chances
        const std::vector<unsigned char> command = {static_cast<unsigned char>(round), 'S'};
        DWORD written = 0;
        ASSERT_TRUE(Write(command, written));
        ASSERT_EQ(written, command.size());
        sent.insert(sent.end(), command.begin(), command.end());
        ASSERT_TRUE(PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR));
        ASSERT_TRUE(PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR));
    }
    ASSERT_TRUE(CloseHandle(m_handle));
    m_handle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(m_pty->Read(sent.size()), sent);
}

TEST_F(Writes, NullDataFails) {
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(m_handle, nullptr, 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(WriteFile(m_handle, nullptr, 0, &written, nullptr));
    EXPECT_EQ(written, 0u);
}

}  // namespace
