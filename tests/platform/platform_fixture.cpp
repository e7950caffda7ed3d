/*
 * Gives every test its own pty, mapped as COM7, together with waits that watch the port's real
 * state rather than trust a fixed delay. SetUp makes the pty, and Open stores the handle that
 * SetTimeouts, WaitForInput and AwaitBlockedCall work on, so a test has to call Open before any of
 * these. Both waits poll once a millisecond and fail the test after ten seconds. TearDown undoes
 * the setup in reverse.
 */
#include "platform_fixture.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

using namespace commapi;

void PlatformTest::SetUp() {
    m_pty = std::make_unique<PtyPort>(m_dir, kPort);
}

void PlatformTest::TearDown() {
    // The handle is closed before the pty goes, so the port shuts while its far end still exists.
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
    m_pty.reset();
}

HANDLE PlatformTest::Open(DWORD flags) {
    const std::string name = m_pty->name();
    m_handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    EXPECT_NE(m_handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    return m_handle;
}

void PlatformTest::SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant,
                               DWORD writeMultiplier, DWORD writeConstant) {
    COMMTIMEOUTS t{interval, multiplier, constant, writeMultiplier, writeConstant};
    ASSERT_TRUE(SetCommTimeouts(m_handle, &t));
}

void PlatformTest::WaitForInput(DWORD count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    COMSTAT status{};
    while (std::chrono::steady_clock::now() < giveUp) {
        DWORD errors = 0;
        ASSERT_TRUE(ClearCommError(m_handle, &errors, &status));
        if (status.cbInQue >= count) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "only " << status.cbInQue << " of " << count << " bytes arrived";
}

void PlatformTest::AwaitBlockedCall(linux_detail::Lane lane) {
    const std::shared_ptr<linux_detail::PortObject> port = linux_detail::FindPort(m_handle);
    ASSERT_NE(port, nullptr);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        {
            // The inner block frees the mutex before the sleep; held through it, other threads
            // that need waitersMutex would be shut out.
            std::lock_guard lock(port->waitersMutex);
            if (!port->waiters[lane].empty()) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "no call came to wait on the port";
}

std::vector<unsigned char> Bytes(const char* text) {
    return std::vector<unsigned char>(text, text + std::strlen(text));
}
