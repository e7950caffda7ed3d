// CComms::ListCommPorts and the port details over the Win32 device namespace. The driver maps the
// ports named in COMMS_TEST_PRESENT_PORTS to ptys and leaves those in COMMS_TEST_ABSENT_PORTS
// unmapped or pointing nowhere; the prefix may map further ports of the machine, which are not
// checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "comms.h"
#include "comms_ports.h"
#include "test_ports.h"

namespace {

std::vector<int> Listed(int capacity) {
    std::vector<int> ports(256, -1);
    const int count = CComms::ListCommPorts(ports.data(), capacity);
    EXPECT_GE(count, 0);
    EXPECT_LT(count, capacity);
    EXPECT_EQ(ports[count], 0) << "the list ends with 0";
    ports.resize(count);
    return ports;
}

TEST(ListCommPortsOverWin32, ListsTheMappedPortsInAscendingOrder) {
    const std::vector<int> present = PortListFromEnvironment("COMMS_TEST_PRESENT_PORTS");
    const std::vector<int> absent = PortListFromEnvironment("COMMS_TEST_ABSENT_PORTS");
    ASSERT_FALSE(present.empty()) << "COMMS_TEST_PRESENT_PORTS must list mapped COM numbers";
    ASSERT_FALSE(absent.empty()) << "COMMS_TEST_ABSENT_PORTS must list unmapped COM numbers";

    const std::vector<int> listed = Listed(256);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (int port : present) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), port), listed.end())
            << "COM" << port << " is mapped but not listed";
    }
    for (int port : absent) {
        EXPECT_EQ(std::find(listed.begin(), listed.end(), port), listed.end())
            << "COM" << port << " is not a port but was listed";
    }
}

TEST(ListCommPortsOverWin32, CapacityBoundsTheList) {
    const std::vector<int> all = Listed(256);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(Listed(2), std::vector<int>{all.front()});
    if (all.size() >= 2) {
        EXPECT_EQ(Listed(3), (std::vector<int>{all[0], all[1]}));
    }
}

TEST(ListCommPortsOverWin32, NoRoomWritesNothing) {
    int ports[2] = {-1, -1};
    EXPECT_EQ(CComms::ListCommPorts(nullptr, 256), 0);
    EXPECT_EQ(CComms::ListCommPorts(ports, 1), 0);
    EXPECT_EQ(CComms::ListCommPorts(ports, 0), 0);
    EXPECT_EQ(ports[0], -1);
    EXPECT_EQ(ports[1], -1);
}

// The setup API may know nothing of these ports (Wine lists no Ports class devices): they are
// listed all the same, with their DOS device and a description.
TEST(ListCommPortDetailsOverWin32, AgreesWithListCommPorts) {
    const std::vector<int> listed = Listed(256);
    const std::vector<CommPortDetails> details = ListCommPortDetails();
    ASSERT_EQ(details.size(), listed.size());
    for (std::size_t i = 0; i < details.size(); ++i) {
        EXPECT_EQ(details[i].number, listed[i]);
        EXPECT_FALSE(details[i].device.empty()) << "COM" << listed[i];
        EXPECT_FALSE(details[i].description.empty()) << "COM" << listed[i];
    }
}

TEST(ListCommPortDetailsOverWin32, OnePortOrNone) {
    const std::vector<int> present = PortListFromEnvironment("COMMS_TEST_PRESENT_PORTS");
    const std::vector<int> absent = PortListFromEnvironment("COMMS_TEST_ABSENT_PORTS");
    ASSERT_FALSE(present.empty());
    ASSERT_FALSE(absent.empty());
    CommPortDetails details;
    ASSERT_TRUE(GetCommPortDetails(present.front(), &details));
    EXPECT_EQ(details.number, present.front());
    EXPECT_FALSE(details.busy);
    EXPECT_FALSE(GetCommPortDetails(absent.front(), &details));
    EXPECT_EQ(details.number, present.front()) << "an absent port leaves the details alone";
}

}  // namespace
