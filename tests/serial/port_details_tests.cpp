// Port details over real pseudo-terminals, with a stand-in sysfs that makes a pty look like a
// USB adapter, a platform UART or an adapter that names nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms.h"
#include "comms_ports.h"
#include "fake_sysfs.h"
#include "pty_port.h"

namespace {

class PortDetailsTest : public ::testing::Test {
protected:
    PortDetailsTest() {
        sysfs.AddUsbTty("ttyUSB0", "1-2", FakeSysfs::FullUsbAttributes());
        // Gives a vendor id and no other attribute, so the remaining fields must come out as 0 or
        // empty.
        sysfs.AddUsbTty("ttyACM0", "1-3", {{"idVendor", "2341"}}, true);
        // The two UART entries differ in their number: 4 must be described as a 16550A UART, while
        // 99 has no name and falls back to "serial port".
        sysfs.AddUartTty("ttyS0", 4);
        sysfs.AddUartTty("ttyS1", 99);
    }

    static CommPortDetails Details(int number) {
        CommPortDetails details;
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot be
        // used in a function that returns one. After a failure the caller gets the details as they
        // were constructed.
        EXPECT_TRUE(GetCommPortDetails(number, &details)) << "COM" << number;
        return details;
    }

    // As a member it outlives the PtyPort objects that the test bodies create with it.
    PortsDir dir;
    FakeSysfs sysfs;
};

struct Expected {
    const char* tty;  // the stand-in tty the pty is made to be; nullptr: a plain pty
    bool usb;
    unsigned vendorId, productId;
    const char* serialNumber;
    const char* manufacturer;
    const char* product;
    const char* description;
};

class PortDetailsKindTest : public PortDetailsTest,
                            public ::testing::WithParamInterface<Expected> {};

TEST_P(PortDetailsKindTest, DescribesTheDeviceBehindThePort) {
    const Expected& want = GetParam();
    PtyPort pty(dir, 150);
    if (want.tty) {
        sysfs.IndexDevice(pty.slavePath(), want.tty);
    }
    const CommPortDetails got = Details(150);
    EXPECT_EQ(got.number, 150);
    EXPECT_EQ(got.device, pty.slavePath());
    EXPECT_FALSE(got.busy);
    EXPECT_EQ(got.usb, want.usb);
    EXPECT_EQ(got.vendorId, want.vendorId);
    EXPECT_EQ(got.productId, want.productId);
    EXPECT_EQ(got.serialNumber, want.serialNumber);
    EXPECT_EQ(got.manufacturer, want.manufacturer);
    EXPECT_EQ(got.product, want.product);
    EXPECT_EQ(got.description, want.description);
}

// The name function checks tty first, because a std::string must not be built from a null pointer.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PortDetailsKindTest,
    ::testing::Values(Expected{"ttyUSB0", true, 0x0403, 0x6001, "A50285BI", "FTDI",
                               "FT232R USB UART", "FT232R USB UART (FTDI)"},
                      Expected{"ttyACM0", true, 0x2341, 0, "", "", "", "USB serial adapter"},
                      Expected{"ttyS0", false, 0, 0, "", "", "", "16550A UART"},
                      Expected{"ttyS1", false, 0, 0, "", "", "", "serial port"},
                      Expected{nullptr, false, 0, 0, "", "", "", "pseudo-terminal"}),
    [](const auto& info) { return std::string(info.param.tty ? info.param.tty : "plain_pty"); });

// Without an entry by device number, the tty is found by its node's name.
TEST_F(PortDetailsTest, FindsTheTtyByNameWhenItsNumberIsNotIndexed) {
    PtyPort pty(dir, 150);
    const std::string slave = pty.slavePath();
    // Keeps what follows the last slash: a slave path of /dev/pts/3 would be entered under the
    // name 3.
    sysfs.NameDevice(slave.substr(slave.rfind('/') + 1), "ttyUSB0");
    const CommPortDetails got = Details(150);
    EXPECT_TRUE(got.usb);
    EXPECT_EQ(got.product, "FT232R USB UART");
}

TEST_F(PortDetailsTest, AttributeTextIsTakenAsItStands) {
    // Mixes a valid hex id, one that is not hex, and a product with an accented letter, quotes, a
    // backslash and a byte that is not valid UTF-8. No character may be escaped or dropped. The
    // empty manufacturer must add no brackets to the description.
    sysfs.AddUsbTty("ttyUSB1", "1-4",
                    {{"idVendor", "1a86"},
                     {"idProduct", "zz"},
                     {"product", "Caf\xc3\xa9 \"quoted\" \\ \xff"},
                     {"manufacturer", ""}});
    PtyPort pty(dir, 150);
    sysfs.IndexDevice(pty.slavePath(), "ttyUSB1");
    const CommPortDetails got = Details(150);
    EXPECT_EQ(got.vendorId, 0x1a86u);
    EXPECT_EQ(got.productId, 0u) << "an id that is not hex reads as unknown";
    EXPECT_EQ(got.product, "Caf\xc3\xa9 \"quoted\" \\ \xff");
    EXPECT_EQ(got.description, got.product);
}

TEST_F(PortDetailsTest, HeldPortIsBusy) {
    PtyPort pty(dir, 150);
    sysfs.IndexDevice(pty.slavePath(), "ttyUSB0");
    CComms holder;
    char mode[] = "COM150: baud=115200 parity=N data=8 stop=1";
    // The holder opens the real pty, so the port is in use while its details are asked for. They
    // must still be complete, as the product shows.
    ASSERT_EQ(holder.SetCommPort(mode), CERR_NONE);
    const CommPortDetails got = Details(150);
    EXPECT_TRUE(got.busy);
    EXPECT_EQ(got.product, "FT232R USB UART");
    holder.Deinstall();
    // Asked again after the release, so the busy state has to follow the port and not an earlier
    // answer.
    EXPECT_FALSE(Details(150).busy);
}

TEST_F(PortDetailsTest, AgreesWithListCommPorts) {
    PtyPort first(dir, 1);
    PtyPort held(dir, 12);
    PtyPort last(dir, 255);
    // Two mappings that must not be listed: one leads to a path that does not exist, the other to
    // a device that is there but is not a terminal.
    dir.Map(5, dir.path() + "/missing");
    dir.Map(6, "/dev/null");
    sysfs.IndexDevice(first.slavePath(), "ttyS0");
    CComms holder;
    char mode[] = "COM12: baud=9600 parity=N data=8 stop=1";
    ASSERT_EQ(holder.SetCommPort(mode), CERR_NONE);

    int numbers[256];
    const int count = CComms::ListCommPorts(numbers, 256);
    const std::vector<CommPortDetails> details = ListCommPortDetails();
    ASSERT_EQ(details.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Compared by position, so both listings must give the same ports in the same order. Only
        // COM12, which the holder has open, may be busy.
        EXPECT_EQ(details[i].number, numbers[i]);
        EXPECT_EQ(details[i].busy, numbers[i] == 12) << "COM" << numbers[i];
        EXPECT_FALSE(details[i].description.empty());
    }
    // The ports come in ascending order, with 255 included and the mapped 5 and 6 left out.
    EXPECT_EQ(std::vector<int>(numbers, numbers + count), (std::vector<int>{1, 12, 255}));
    EXPECT_EQ(details[0].description, "16550A UART");
}

TEST_F(PortDetailsTest, AbsentPortOrBadArgumentsLeaveDetailsAlone) {
    PtyPort pty(dir, 150);
    dir.Map(151, dir.path() + "/missing");
    CommPortDetails details;
    // Recognisable values, so that even a partial write by a failing call would be noticed.
    details.number = -7;
    details.device = "untouched";
    // 151 is mapped to a missing path, 152 is not mapped at all, and 0, -1 and 256 lie outside the
    // port numbers.
    for (int number : {151, 152, 0, -1, 256}) {
        EXPECT_FALSE(GetCommPortDetails(number, &details)) << number;
    }
    EXPECT_EQ(details.number, -7);
    EXPECT_EQ(details.device, "untouched");
    // COM150 exists, so it is the missing destination alone that makes this call fail.
    EXPECT_FALSE(GetCommPortDetails(150, nullptr));
}

TEST_F(PortDetailsTest, EmptyPortDirectoryListsNothing) {
    EXPECT_TRUE(ListCommPortDetails().empty());
}

}  // namespace
