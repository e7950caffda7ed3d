// Overlapped transfers: at-once completion, background completion, aborts and concurrency.

#include <chrono>
#include <thread>
#include <vector>

#include "platform_fixture.h"

using namespace commapi;

namespace {

// Exercises overlapped reads and writes on a pty port: those that finish inside the call, those
// that go pending, and those ended by a time-out, purge, close or hang-up. Each test starts a
// transfer, makes something happen on the pty or the port, and collects the outcome through
// GetOverlappedResult, the event or the status field. The fixture owns the read buffer, both
// OVERLAPPED structures and their events, which have to outlive any pending transfer. The same
// thread plays both ends of the line, so a large write must be drained before its result is waited
// for.
class Overlapped : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Open(FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL);
        // Manual-reset events stay signalled after a wait, so a test can collect a result and
        // still check the event afterwards.
        m_readOv.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_writeOv.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(m_readOv.hEvent, nullptr);
        ASSERT_NE(m_writeOv.hEvent, nullptr);
    }

    void TearDown() override {
        PlatformTest::TearDown();  // closes the port first: nothing completes after this
        CloseHandle(m_readOv.hEvent);
        CloseHandle(m_writeOv.hEvent);
    }

    bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

    OVERLAPPED m_readOv{};
    OVERLAPPED m_writeOv{};
    char m_buffer[64] = {};
};

std::vector<unsigned char> Filler(std::size_t size) {
    return std::vector<unsigned char>(size, 'f');
}

TEST_F(Overlapped, ReadOfWhatIsWaitingCompletesAtOnce) {
    m_pty->Write(Bytes("ready"));
    // All five bytes must be there first; with fewer, the read could go pending instead of
    // completing in the call.
    WaitForInput(5);
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(m_handle, m_buffer, 5, &got, &m_readOv));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(m_buffer, 5), "ready");
    EXPECT_TRUE(Signalled(m_readOv.hEvent));
    DWORD reported = 0;
    EXPECT_TRUE(GetOverlappedResult(m_handle, &m_readOv, &reported, FALSE));
    EXPECT_EQ(reported, 5u);
}

TEST_F(Overlapped, ReadGoesPendingAndCompletesWhenBytesArrive) {
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(m_handle, m_buffer, 4, &got, &m_readOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    DWORD reported = 99;
    // Asking without waiting must fail while the read is pending, and the error tells "not
    // finished" apart from a real failure.
    EXPECT_FALSE(GetOverlappedResult(m_handle, &m_readOv, &reported, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_FALSE(Signalled(m_readOv.hEvent));

    // The bytes come in two halves, so a read that ended after the first would report 2 instead of
    // 4.
    m_pty->Write(Bytes("ab"));
    m_pty->Write(Bytes("cd"));
    ASSERT_TRUE(GetOverlappedResult(m_handle, &m_readOv, &reported, TRUE));
    EXPECT_EQ(reported, 4u);
    EXPECT_EQ(std::string(m_buffer, 4), "abcd");
    EXPECT_TRUE(Signalled(m_readOv.hEvent));
}

// The bytes already there are taken before the read goes pending; they must lead the result.
TEST_F(Overlapped, ReadThatMustWaitKeepsTheBytesItFoundFirst) {
    m_pty->Write(Bytes("abc"));
    WaitForInput(3);
    DWORD got = 0;
    // Three of the five bytes are waiting. The read must keep them at the front of the buffer and
    // append the two that come later, giving "abcde".
    ASSERT_FALSE(ReadFile(m_handle, m_buffer, 5, &got, &m_readOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(Signalled(m_readOv.hEvent));
    m_pty->Write(Bytes("de"));
    DWORD reported = 0;
    ASSERT_TRUE(GetOverlappedResult(m_handle, &m_readOv, &reported, TRUE));
    EXPECT_EQ(reported, 5u);
    EXPECT_EQ(std::string(m_buffer, 5), "abcde");
}

TEST_F(Overlapped, PendingReadObeysTheReadTimeouts) {
    // Sets only the constant part of the read time-out, 30 ms. The read asks for 10 bytes but gets
    // 2, and running out of time counts as success with the short count.
    SetTimeouts(0, 0, 30);
    m_pty->Write(Bytes("xy"));
    DWORD got = 0;
    // Either path is accepted, since only the final count and bytes matter; got is filled in by
    // whichever call finishes the read.
    if (!ReadFile(m_handle, m_buffer, 10, &got, &m_readOv)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        ASSERT_TRUE(GetOverlappedResult(m_handle, &m_readOv, &got, TRUE));
    }
    EXPECT_EQ(std::string(m_buffer, got), "xy");
}

TEST_F(Overlapped, WriteThatFitsCompletesAtOnce) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(m_handle, "hello", 5, &written, &m_writeOv));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(Signalled(m_writeOv.hEvent));
    EXPECT_EQ(m_pty->Read(5), Bytes("hello"));
}

TEST_F(Overlapped, WriteThatMustWaitCompletesInTheBackground) {
    // Half a MiB is more than the pty takes while nobody reads, which forces the write to go
    // pending. The vector must stay alive until the result is collected, because the background
    // write still uses its bytes.
    const std::vector<unsigned char> data = Filler(512 * 1024);
    DWORD written = 0;
    ASSERT_FALSE(
        WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &written, &m_writeOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    // Draining has to come before the wait: this thread is the only reader, so waiting first would
    // leave the write stuck.
    const std::vector<unsigned char> received = m_pty->Read(data.size(), 10000);
    ASSERT_TRUE(GetOverlappedResult(m_handle, &m_writeOv, &written, TRUE));
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(received, data);
}

TEST_F(Overlapped, PendingWriteObeysTheWriteTimeouts) {
    SetTimeouts(0, 0, 0, 0, 50);
    const std::vector<unsigned char> data = Filler(1024 * 1024);
    DWORD written = 0;
    ASSERT_FALSE(
        WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &written, &m_writeOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(m_handle, &m_writeOv, &written, TRUE));
    // Nobody reads the pty, so the 50 ms limit ends the write part-way. That is reported as
    // success with a count above 0 and below the full 1 MiB.
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());
}

TEST_F(Overlapped, ReadAndWriteAreInProgressTogether) {
    DWORD got = 0;
    // The read goes first and has nothing to receive, so the write that follows shows that a
    // waiting read does not hold up the other direction.
    ASSERT_FALSE(ReadFile(m_handle, m_buffer, 3, &got, &m_readOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    const std::vector<unsigned char> data = Filler(512 * 1024);
    DWORD written = 0;
    ASSERT_FALSE(
        WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &written, &m_writeOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    // Both wait; the line is still usable from here.
    DCB dcb{};
    EXPECT_TRUE(GetCommState(m_handle, &dcb));
    COMSTAT status{};
    EXPECT_TRUE(ClearCommError(m_handle, nullptr, &status));
    EXPECT_TRUE(SetCommMask(m_handle, EV_RXCHAR));

    // The read is finished while the write is still stuck, so the two must complete independently.
    // Only afterwards is the output drained to let the write end.
    m_pty->Write(Bytes("in!"));
    ASSERT_TRUE(GetOverlappedResult(m_handle, &m_readOv, &got, TRUE));
    EXPECT_EQ(std::string(m_buffer, got), "in!");
    EXPECT_EQ(m_pty->Read(data.size(), 10000).size(), data.size());
    ASSERT_TRUE(GetOverlappedResult(m_handle, &m_writeOv, &written, TRUE));
    EXPECT_EQ(written, data.size());
}

TEST_F(Overlapped, PurgeAbortsPendingTransfers) {
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(m_handle, m_buffer, 3, &got, &m_readOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    const std::vector<unsigned char> data = Filler(1024 * 1024);
    DWORD written = 0;
    ASSERT_FALSE(
        WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &written, &m_writeOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    // The two ABORT flags end the pending transfers, while the two CLEAR flags drop bytes already
    // queued.
    ASSERT_TRUE(PurgeComm(m_handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    EXPECT_FALSE(GetOverlappedResult(m_handle, &m_readOv, &got, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(GetOverlappedResult(m_handle, &m_writeOv, &written, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    // Some of the data may have gone out before the purge, so only an incomplete count can be
    // expected; the read had received nothing and must report 0.
    EXPECT_LT(written, data.size());
    EXPECT_TRUE(Signalled(m_readOv.hEvent));
    EXPECT_TRUE(Signalled(m_writeOv.hEvent));

    // The purge ends only what was pending: the next read works.
    m_pty->Write(Bytes("new"));
    if (!ReadFile(m_handle, m_buffer, 3, &got, &m_readOv)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        ASSERT_TRUE(GetOverlappedResult(m_handle, &m_readOv, &got, TRUE));
    }
    EXPECT_EQ(std::string(m_buffer, got), "new");
}

TEST_F(Overlapped, PurgeAbortsEveryPendingReadNotJustOne) {
    // This read has no event of its own, so its abort must be visible through GetOverlappedResult
    // alone.
    OVERLAPPED second{};
    char other[8];
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(m_handle, m_buffer, 3, &got, &m_readOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_FALSE(ReadFile(m_handle, other, 3, &got, &second));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    // One purge with only the read flag must end both reads; if it missed one, the waiting
    // GetOverlappedResult for it would never return.
    ASSERT_TRUE(PurgeComm(m_handle, PURGE_RXABORT));
    EXPECT_FALSE(GetOverlappedResult(m_handle, &m_readOv, &got, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(GetOverlappedResult(m_handle, &second, &got, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

TEST_F(Overlapped, ClosingThePortEndsPendingTransfers) {
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(m_handle, m_buffer, 3, &got, &m_readOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(CloseHandle(m_handle));
    // Marks the handle as gone, so that tear-down does not work with the closed value.
    m_handle = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(Signalled(m_readOv.hEvent));
    // The port handle is closed and can no longer be used to ask for the result, so the status is
    // read from the structure. Both checks come without any waiting, so the close must have
    // finished the abort before returning.
    EXPECT_EQ(m_readOv.Internal, ERROR_OPERATION_ABORTED);
}

TEST_F(Overlapped, HangUpFailsAPendingRead) {
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(m_handle, m_buffer, 3, &got, &m_readOv));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    m_pty->Close();
    EXPECT_FALSE(GetOverlappedResult(m_handle, &m_readOv, &got, TRUE));
    // A lost line gives a different error from a purge or close, so a caller can tell a dead
    // device from its own cancellation.
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

TEST_F(Overlapped, PlainHandleGivenAnOverlappedCompletesInPlace) {
    // Replaces the fixture's overlapped handle with a plain one on the same port.
    CloseHandle(m_handle);
    Open();
    m_pty->Write(Bytes("sync"));
    WaitForInput(4);
    DWORD got = 0;
    // Without the overlapped flag the call itself does the whole read, yet it must still fill in
    // the structure and set the event, so that code written for pending reads can collect the
    // result the same way.
    ASSERT_TRUE(ReadFile(m_handle, m_buffer, 4, &got, &m_readOv));
    EXPECT_EQ(got, 4u);
    EXPECT_TRUE(Signalled(m_readOv.hEvent));
    EXPECT_TRUE(GetOverlappedResult(m_handle, &m_readOv, &got, FALSE));
    EXPECT_EQ(got, 4u);
}

}  // namespace
