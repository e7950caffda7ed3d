// Port details through the scripted platform layer: which platform answers make a port present
// or busy, and how the description is made from what the platform says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms.h"
#include "comms_ports.h"
#include "fake_fixture.h"

namespace {

// One answer from the platform and what must follow from it. The busy field is compared only when
// the port is listed, so it carries no meaning for the cases that are not.
struct StateCase {
    const char* name;
    commapi::DWORD openError;
    bool listed;
    bool busy;
};

class PortDetailsStateTest : public FakeTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PortDetailsStateTest, AgreesWithListCommPortsAndOpensNothing) {
    // The answer is scripted on the port and nothing is opened, so both listings have to learn it
    // by asking.
    fake::AddPort(7).openError = GetParam().openError;
    int numbers[4];
    const int count = CComms::ListCommPorts(numbers, 4);
    const std::vector<CommPortDetails> details = ListCommPortDetails();
    ASSERT_EQ(details.size(), static_cast<std::size_t>(count));
    // Stops the test on a mismatch, so details[0] below is reached only when there is an element.
    ASSERT_EQ(count, GetParam().listed ? 1 : 0);
    if (count == 1) {
        EXPECT_EQ(details[0].number, 7);
        EXPECT_EQ(details[0].busy, GetParam().busy);
        EXPECT_EQ(details[0].device, "/dev/fake/COM7");
    }
    EXPECT_EQ(fake::Count("CreateFileA"), 0);
    // With a single port the count is 0 or 1, so a port that is not listed must not cost a
    // description call.
    EXPECT_EQ(fake::Count("DescribeCommPort"), count) << "only present ports are described";
}

// Access denied and a sharing violation both mean that the port exists but cannot be had now, so
// it is listed as busy. The other two errors keep it out of the list.
INSTANTIATE_TEST_SUITE_P(
    States, PortDetailsStateTest,
    ::testing::Values(StateCase{"Free", commapi::ERROR_SUCCESS, true, false},
                      StateCase{"Refused", commapi::ERROR_ACCESS_DENIED, true, true},
                      StateCase{"Held", commapi::ERROR_SHARING_VIOLATION, true, true},
                      StateCase{"Broken", commapi::ERROR_GEN_FAILURE, false, false},
                      StateCase{"Gone", commapi::ERROR_FILE_NOT_FOUND, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeTest, PortHeldByAnotherObjectIsBusy) {
    fake::AddPort(3);
    CComms holder;
    // SetCommPort counts from zero while GetCommPortDetails takes the COM number itself, so 2 here
    // and 3 below are the same port.
    ASSERT_EQ(holder.SetCommPort(2), CERR_NONE);  // COM3
    CommPortDetails details;
    ASSERT_TRUE(GetCommPortDetails(3, &details));
    EXPECT_TRUE(details.busy);
    EXPECT_EQ(fake::S().ports[3].opens, 1) << "only the holder opened it";
}

// Pairs what the platform reports with the one text that must come out of it.
struct DescriptionCase {
    const char* name;
    CommPortDetails described;  // what the platform says
    const char* description;
};

CommPortDetails Usb(const char* product, const char* manufacturer) {
    CommPortDetails details;
    details.usb = true;
    details.product = product;
    details.manufacturer = manufacturer;
    return details;
}

// Leaves the usb field at its default and gives only a text, as for a port that is not a USB
// adapter.
CommPortDetails Kind(const char* description) {
    CommPortDetails details;
    details.description = description;
    return details;
}

class PortDescriptionTest : public FakeTest,
                            public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(PortDescriptionTest, MadeFromWhatThePlatformSays) {
    fake::AddPort(40).described = GetParam().described;
    CommPortDetails details;
    ASSERT_TRUE(GetCommPortDetails(40, &details));
    EXPECT_EQ(details.description, GetParam().description);
    // Product and manufacturer must come through unchanged, even when they are empty. Only the
    // description is composed from them.
    EXPECT_EQ(details.product, GetParam().described.product);
    EXPECT_EQ(details.manufacturer, GetParam().described.manufacturer);
}

// For USB the product comes first, with the maker in brackets if known; without a product the
// maker leads a general name, and without either the general name stands alone. Otherwise the
// platform's own text is used, or "serial port" when that is empty.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, PortDescriptionTest,
    ::testing::Values(
        DescriptionCase{"ProductAndMaker", Usb("FT232R USB UART", "FTDI"),
                        "FT232R USB UART (FTDI)"},
        DescriptionCase{"ProductOnly", Usb("CP2102 USB to UART", ""), "CP2102 USB to UART"},
        DescriptionCase{"MakerOnly", Usb("", "Prolific"), "Prolific USB serial adapter"},
        DescriptionCase{"UsbSaysNothing", Usb("", ""), "USB serial adapter"},
        DescriptionCase{"UsbIgnoresKindText",
                        [] {
                            // Built by a lambda called on the spot, because the helper sets no
                            // description for a USB port and this case needs one that must be
                            // passed over.
                            CommPortDetails d = Usb("Board", "");
                            d.description = "ignored";
                            return d;
                        }(),
                        "Board"},
        DescriptionCase{"PlatformKind", Kind("16550A UART"), "16550A UART"},
        DescriptionCase{"NothingKnown", Kind(""), "serial port"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the platform names no device for a port, the device namespace name stands in.
TEST_F(FakeTest, PortWithoutDeviceMappingIsNamedInTheDeviceNamespace) {
    fake::AddPort(12);
    // Only the lookup of the device name fails; the port itself is present, so the details must
    // still be delivered.
    fake::S().fail.insert("QueryDosDeviceA");
    CommPortDetails details;
    ASSERT_TRUE(GetCommPortDetails(12, &details));
    EXPECT_EQ(details.device, "\\\\.\\COM12");
}

// COM9 is present too, so a search through all the ports would show up as more than one query.
TEST_F(FakeTest, PortDetailsAskOnlyTheNumberGiven) {
    fake::AddPort(9);
    fake::AddPort(10);
    CommPortDetails details;
    ASSERT_TRUE(GetCommPortDetails(10, &details));
    const auto asked = fake::Calls("QueryCommPortA");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "\\\\.\\COM10");
    // COM11 does not exist. The record still holds COM10 from the call before, which shows that a
    // failed query leaves it alone.
    EXPECT_FALSE(GetCommPortDetails(11, &details));
    EXPECT_EQ(details.number, 10);
}

}  // namespace
