// Error text over the Win32 API: the name is looked up with QueryDosDevice alone (an open would
// raise DTR), so the reason a mapped port fails comes from the error the caller reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms.h"
#include "comms_error.h"
#include "test_ports.h"

namespace {

using namespace commapi;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ErrorTextOverWin32, AnUnmappedNameIsToldApart) {
    for (const int number : {13, 254}) {  // 13: the driver's unmapped port; 254: never mapped
        const std::string name = "COM" + std::to_string(number);
        COMMPORTREASON reason{};
        ASSERT_TRUE(QueryCommPortReasonA(name.c_str(), &reason));
        EXPECT_EQ(reason.reason, static_cast<DWORD>(COMM_PORT_UNMAPPED)) << name;
        const std::string text = CommsErrorText(CERR_OPEN, ERROR_FILE_NOT_FOUND, name.c_str());
        EXPECT_TRUE(Has(text, name) && Has(text, "not mapped")) << text;
    }
}

TEST(ErrorTextOverWin32, ABadNameSaysWhichNamesExist) {
    COMMPORTREASON reason{};
    ASSERT_TRUE(QueryCommPortReasonA("COM0", &reason));
    EXPECT_EQ(reason.reason, static_cast<DWORD>(COMM_PORT_BAD_NAME));
    EXPECT_TRUE(Has(CommsErrorText(CERR_OPEN, ERROR_FILE_NOT_FOUND, "COM0"), "COM1 to COM255"));
    EXPECT_FALSE(QueryCommPortReasonA("COM1", nullptr));
}

TEST(ErrorTextOverWin32, AMappedPortThatIsRefusedIsToldByItsError) {
    const std::vector<int> present = PortListFromEnvironment("COMMS_TEST_PRESENT_PORTS");
    ASSERT_FALSE(present.empty()) << "COMMS_TEST_PRESENT_PORTS must list mapped COM numbers";
    const std::string name = "COM" + std::to_string(present.front());
    const std::string text = CommsErrorText(CERR_OPEN, ERROR_ACCESS_DENIED, name.c_str());
    EXPECT_TRUE(Has(text, name) && Has(text, "system error 5") && Has(text, "nother program"))
        << text;
}

TEST(ErrorTextOverWin32, TheLastErrorIsLeftAsItWas) {
    SetLastError(ERROR_GEN_FAILURE);
    CommsErrorText(CERR_OPEN, ERROR_FILE_NOT_FOUND, "COM13");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_STREQ(CommsResultName(CERR_NOT_OPEN), "CERR_NOT_OPEN");
}

}  // namespace
