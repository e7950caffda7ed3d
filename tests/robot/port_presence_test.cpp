/*
 * Checks that a port's signature stays the same through use, turns empty when the device goes and
 * differs when it returns. Ptys play the device, so a test can remove and recreate it at will.
 */
#include "port_presence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "pty_port.h"
#include "robot_link.h"

namespace {

TEST(PortPresenceTest, TheSignatureHoldsWhileTheDeviceIsInUse) {
    PortsDir dir;
    PtyPort pty(dir, 7);
    const std::string before = PortDeviceSignature(7);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(PortDevicePath(7).empty(), false);

    CRobotLink link;
    ASSERT_EQ(link.Connect(7), LINK_OK);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(link.SendCommand(MOVE_FORWARD), LINK_OK);
    }
    pty.Drain(50);
    pty.Write({0x01, 0x02});
    EXPECT_EQ(PortDeviceSignature(7), before);

    // Transfers move the device's times now and then (every eight seconds on Linux); as if one
    // had just done so:
    const timespec times[2] = {{1000, 0}, {2000, 0}};
    // Sets access and modification times far from the real ones and renews the change time, so a
    // signature built on any of them would differ.
    ASSERT_EQ(utimensat(AT_FDCWD, pty.slavePath().c_str(), times, 0), 0);
    EXPECT_EQ(PortDeviceSignature(7), before);
}

TEST(PortPresenceTest, TheSignatureIsEmptyWhileTheDeviceIsGoneAndNewWhenItComesBack) {
    PortsDir dir;
    auto pty = std::make_unique<PtyPort>(dir, 8);
    const std::string first = PortDeviceSignature(8);
    ASSERT_FALSE(first.empty());
    pty.reset();
    EXPECT_EQ(PortDeviceSignature(8), "");
    // Linux reuses freed pty numbers, so the new device may have the old path; the path alone
    // could not tell them apart.
    pty = std::make_unique<PtyPort>(dir, 8);
    const std::string second = PortDeviceSignature(8);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first);
}

TEST(PortPresenceTest, AnUnmappedPortHasNoDeviceAndNoSignature) {
    PortsDir dir;
    EXPECT_EQ(PortDevicePath(250), "");
    EXPECT_EQ(PortDeviceSignature(250), "");
}

}  // namespace
