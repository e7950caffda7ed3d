#pragma once
// A pty published as a COM port, opened through the platform layer.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/comm_api.h"
#include "platform/linux/linux_handles.h"
#include "pty_port.h"

class PlatformTest : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override;
    void TearDown() override;

    // Opens the pty's port; ASSERTs success.
    commapi::HANDLE Open(commapi::DWORD flags = 0);
    void SetTimeouts(commapi::DWORD interval, commapi::DWORD multiplier, commapi::DWORD constant,
                     commapi::DWORD writeMultiplier = 0, commapi::DWORD writeConstant = 0);
    // Waits until the driver holds at least count received bytes (bounded, never flaky).
    void WaitForInput(commapi::DWORD count);
    // Waits (bounded) until a call on another thread is blocked on the port's lane, so that
    // what the test does next reaches a call in progress.
    void AwaitBlockedCall(commapi::linux_detail::Lane lane);

    PortsDir m_dir;
    std::unique_ptr<PtyPort> m_pty;
    commapi::HANDLE m_handle = commapi::INVALID_HANDLE_VALUE;
};

std::vector<unsigned char> Bytes(const char* text);
