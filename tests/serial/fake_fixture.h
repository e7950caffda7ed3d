#pragma once
// Tests that drive CComms through the scripted platform layer start from a clean fake.

#include <gtest/gtest.h>

#include "fake_comm_api.h"

class FakeTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override { fake::Reset(); }
};
