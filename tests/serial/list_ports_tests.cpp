// Port enumeration: names asked about, ports held elsewhere, capacity. Listing opens nothing:
// an open toggles DTR and RTS, which resets boards wired to reset on DTR.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms.h"
#include "fake_fixture.h"

namespace {

// Runs CComms::ListCommPorts on the scripted platform layer and checks both the array it fills and
// the calls it makes. A test adds ports to the fake, lists them, and then reads the recorded calls
// to see which names were asked about and that listing opened none. Port numbers are written in
// ascending order and closed by a 0, so an array of fewer than two elements is refused. Elements
// preset to -7 show what was left untouched.
TEST_F(FakeTest, ListCommPortsRefusesMissingOrTinyArray) {
    fake::AddPort(1);
    int ports[2] = {-7, -7};
    EXPECT_EQ(CComms::ListCommPorts(nullptr, 256), 0);
    EXPECT_EQ(CComms::ListCommPorts(ports, 0), 0);
    EXPECT_EQ(CComms::ListCommPorts(ports, 1), 0);
    EXPECT_EQ(CComms::ListCommPorts(ports, -3), 0);
    EXPECT_EQ(ports[0], -7);
    EXPECT_EQ(ports[1], -7);
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
    EXPECT_EQ(fake::Count("QueryCommPortA"), 0);
}

TEST_F(FakeTest, ListCommPortsAsksShortNamesThenDevicePathsAndOpensNothing) {
    fake::AddPort(3);
    fake::AddPort(40);
    int ports[256];
    EXPECT_EQ(CComms::ListCommPorts(ports, 256), 2);
    EXPECT_EQ(std::vector<int>(ports, ports + 3), (std::vector<int>{3, 40, 0}));
    const auto asked = fake::Calls("QueryCommPortA");
    ASSERT_EQ(asked.size(), 255u);
    for (int n = 1; n <= 255; ++n) {
        // Windows resolves plain names only up to COM9; from COM10 on the device path prefix is
        // needed. The calls are in order, so COM1 is at index 0 and COM255 at index 254.
        const std::string expected = (n <= 9 ? "COM" : "\\\\.\\COM") + std::to_string(n);
        EXPECT_EQ(asked[n - 1].text, expected);
    }
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
    EXPECT_EQ(fake::S().ports[3].opens, 0);
    EXPECT_EQ(fake::S().ports[40].opens, 0);
}

TEST_F(FakeTest, ListCommPortsCountsHeldPortsAsPresent) {
    fake::AddPort(1);
    // Access denied and sharing violation both prove that a port exists, so 4 and 20 are listed.
    // The general failure on 30 does not, which leaves five of the six.
    fake::AddPort(4).openError = commapi::ERROR_ACCESS_DENIED;
    fake::AddPort(12);
    fake::AddPort(20).openError = commapi::ERROR_SHARING_VIOLATION;
    fake::AddPort(30).openError = commapi::ERROR_GEN_FAILURE;
    fake::AddPort(255);
    int ports[256];
    EXPECT_EQ(CComms::ListCommPorts(ports, 256), 5);
    EXPECT_EQ(std::vector<int>(ports, ports + 6), (std::vector<int>{1, 4, 12, 20, 255, 0}));
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
    EXPECT_EQ(fake::Count("CloseHandle"), 0);
}

TEST_F(FakeTest, ListCommPortsSeesPortHeldByAnotherObject) {
    fake::AddPort(2);
    fake::AddPort(3);
    CComms holder;
    // SetCommPort counts ports from 0 and ListCommPorts from 1, so this port shows up as 3 in the
    // list.
    ASSERT_EQ(holder.SetCommPort(2), CERR_NONE);  // COM3
    int ports[4];
    EXPECT_EQ(CComms::ListCommPorts(ports, 4), 2);
    EXPECT_EQ(std::vector<int>(ports, ports + 3), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(holder.IsInitialized(), 1);
    EXPECT_TRUE(fake::S().ports[3].open) << "the holder keeps its port";
    EXPECT_EQ(fake::S().ports[3].opens, 1) << "only the holder opened it";
}

struct CapacityCase {
    int capacity;
    int count;
    std::vector<int> written;
    int probes;
};

class ListCapacityTest : public FakeTest, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(ListCapacityTest, StopsWhenArrayIsFull) {
    fake::AddPort(1);
    fake::AddPort(4);
    fake::AddPort(12);
    // The one element beyond the stated capacity catches a write past the end; it must still be -7
    // afterwards.
    std::vector<int> ports(GetParam().capacity + 1, -7);
    EXPECT_EQ(CComms::ListCommPorts(ports.data(), GetParam().capacity), GetParam().count);
    std::vector<int> expected = GetParam().written;
    expected.resize(ports.size(), -7);
    EXPECT_EQ(ports, expected) << "nothing beyond the terminator";
    EXPECT_EQ(fake::Count("QueryCommPortA"), GetParam().probes);
}

// Asking stops once only the place for the closing 0 is left. Capacity 3 holds two ports, and the
// second is COM4, so four names are asked and COM12 is never reached. With 256 the array never
// fills and all 255 names are tried.
INSTANTIATE_TEST_SUITE_P(Capacities, ListCapacityTest,
                         ::testing::Values(CapacityCase{2, 1, {1, 0}, 1},
                                           CapacityCase{3, 2, {1, 4, 0}, 4},
                                           CapacityCase{4, 3, {1, 4, 12, 0}, 12},
                                           CapacityCase{256, 3, {1, 4, 12, 0}, 255}),
                         [](const auto& info) {
                             return "Capacity" + std::to_string(info.param.capacity);
                         });

}  // namespace
