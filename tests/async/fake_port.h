#pragma once
// Fixture helpers for tests against the scripted fake layer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fake_comm_api.h"

// The fake port that the tests open: COM3, index 2.
constexpr int kFakePort = 3;

class FakeLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        fake::AddPort(kFakePort);
        // The reader's start delay and the close's polls need not take real time here.
        fake::S().instantSleep = true;
    }

    // Waits until the reader thread has made `calls` calls of `name`: then it has come that
    // far. False after a bound no working library comes near.
    static bool WaitForCalls(const std::string& name, int calls) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fake::Count(name) < calls) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The modem lines the fake port reports from now on; failRead makes reading them fail.
    static void SetModemStatus(commapi::DWORD bits, bool failRead = false) {
        auto lock = fake::Lock();
        fake::S().ports[kFakePort].modemStatus = bits;
        if (failRead) {
            fake::S().fail = {"GetCommModemStatus"};
        }
    }

    static fake::Device Device() {
        auto lock = fake::Lock();
        return fake::S().ports.at(kFakePort);
    }
};
