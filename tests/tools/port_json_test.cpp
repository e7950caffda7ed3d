// comms-ports' JSON: every string comes out as valid JSON, whatever bytes a device reported.

#include "port_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The name becomes the last part of the test's name, so it has to be unique and made of letters,
// digits and underscores. Both texts are std::string rather than C strings because a case may hold
// a NUL byte in the middle.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string json;
};

class JsonStringTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTest, Escapes) {
    EXPECT_EQ(JsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringTest,
    ::testing::Values(EscapeCase{"Empty", "", "\"\""},
                      EscapeCase{"Plain", "FT232R USB UART", "\"FT232R USB UART\""},
                      EscapeCase{"Quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
                      EscapeCase{"Backslash", "\\\\.\\COM5", "\"\\\\\\\\.\\\\COM5\""},
                      EscapeCase{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
                      EscapeCase{"OtherControls", std::string("\x01\x1b\x1f\x7f", 4),
                                 "\"\\u0001\\u001b\\u001f\\u007f\""},
                      EscapeCase{"Nul", std::string("a\0b", 3), "\"a\\u0000b\""},
                      EscapeCase{"Utf8KeptAsIs", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c",
                                 "\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c\""},
                      EscapeCase{"Latin1Byte", "Caf\xe9", "\"Caf\\ufffd\""},
                      EscapeCase{"LoneContinuation", "\x80x", "\"\\ufffdx\""},
                      EscapeCase{"TruncatedSequence", "\xe2\x82", "\"\\ufffd\\ufffd\""},
                      EscapeCase{"Overlong", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
                      EscapeCase{"Surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
                      EscapeCase{"AboveUnicode", "\xf4\x90\x80\x80",
                                 "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
                      EscapeCase{"Byte0xFF", "\xff", "\"\\ufffd\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The newline after the closing bracket belongs to the output even when there is nothing to list.
TEST(PortsJson, NoPortsIsAnEmptyArray) {
    EXPECT_EQ(PortsJson({}), "[]\n");
}

// The whole text is compared, so key order, spacing and line breaks are fixed as well. IDs come
// out in decimal: 0x0403 is 1027 and 0x6001 is 24577. The name is built from the number, 33 giving
// COM33. The second port sets no USB field, yet its object has the same keys, filled with false, 0
// and empty strings.
TEST(PortsJson, OneObjectPerPortWithEveryField) {
    CommPortDetails usb;
    usb.number = 33;
    usb.device = "/dev/ttyUSB0";
    usb.busy = true;
    usb.usb = true;
    usb.vendorId = 0x0403;
    usb.productId = 0x6001;
    usb.serialNumber = "A50285BI";
    usb.manufacturer = "FTDI";
    usb.product = "FT232R \"USB\" UART";
    usb.description = "FT232R \"USB\" UART (FTDI)";
    CommPortDetails pty;
    pty.number = 150;
    pty.device = "/dev/pts/3";
    pty.description = "pseudo-terminal";
    EXPECT_EQ(
        PortsJson({usb, pty}),
        "[\n"
        "  {\"number\": 33, \"name\": \"COM33\", \"device\": \"/dev/ttyUSB0\", \"busy\": true, "
        "\"usb\": true, \"vendorId\": 1027, \"productId\": 24577, \"serialNumber\": "
        "\"A50285BI\", \"manufacturer\": \"FTDI\", \"product\": \"FT232R \\\"USB\\\" UART\", "
        "\"description\": \"FT232R \\\"USB\\\" UART (FTDI)\"},\n"
        "  {\"number\": 150, \"name\": \"COM150\", \"device\": \"/dev/pts/3\", \"busy\": "
        "false, \"usb\": false, \"vendorId\": 0, \"productId\": 0, \"serialNumber\": \"\", "
        "\"manufacturer\": \"\", \"product\": \"\", \"description\": \"pseudo-terminal\"}\n"
        "]\n");
}

}  // namespace
