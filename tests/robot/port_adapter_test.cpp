#include "port_adapter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A small stand-in for the system's device description: one USB adapter whose interface holds
// ttyUSB0, and one built-in port ttyS0 with no USB device above it.
class PortAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/port-adapter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        const fs::path usb = m_root / "devices/pci0/usb1/1-2";
        fs::create_directories(usb / "1-2:1.0/ttyUSB0");
        std::ofstream(usb / "product") << "FT232R USB UART\n";
        fs::create_directories(m_root / "devices/platform/serial8250/ttyS0");
        fs::create_directories(m_root / "class/tty/ttyUSB0");
        fs::create_directories(m_root / "class/tty/ttyS0");
        fs::create_directory_symlink(usb / "1-2:1.0", m_root / "class/tty/ttyUSB0/device");
        fs::create_directory_symlink(m_root / "devices/platform/serial8250",
                                     m_root / "class/tty/ttyS0/device");
        // The device nodes, and a link to one as the port directory holds them.
        fs::create_directories(m_root / "dev");
        std::ofstream(m_root / "dev/ttyUSB0");
        std::ofstream(m_root / "dev/ttyS0");
        fs::create_symlink(m_root / "dev/ttyUSB0", m_root / "COM33");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(PortAdapterTest, NamesTheUsbProductAboveTheDevice) {
    EXPECT_EQ(UsbAdapterName((m_root / "dev/ttyUSB0").string(), m_root.string()),
              "FT232R USB UART");
}

TEST_F(PortAdapterTest, FollowsALinkToTheDevice) {
    EXPECT_EQ(UsbAdapterName((m_root / "COM33").string(), m_root.string()), "FT232R USB UART");
}

TEST_F(PortAdapterTest, ABuiltInPortHasNoAdapterName) {
    EXPECT_EQ(UsbAdapterName((m_root / "dev/ttyS0").string(), m_root.string()), "");
}

TEST_F(PortAdapterTest, AMissingDeviceHasNoAdapterName) {
    EXPECT_EQ(UsbAdapterName((m_root / "dev/ttyUSB9").string(), m_root.string()), "");
    EXPECT_EQ(UsbAdapterName("", m_root.string()), "");
}

}  // namespace
