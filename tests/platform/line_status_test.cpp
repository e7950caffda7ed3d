// Queue counts, line errors and modem lines on a pty, which has no modem lines.

#include "platform_fixture.h"

using namespace commapi;

namespace {

// Checks the waiting-byte count, the error mask and the answers to modem-line requests on a pty
// port. The fixture opens the port during set-up, so each test starts with a live handle, and the
// parameterised group reuses it for the four line-control functions.
class LineStatus : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Open();
    }
};

TEST_F(LineStatus, ClearCommErrorCountsWaitingBytes) {
    // The non-zero start value shows that the call really writes 0 when there are no errors.
    DWORD errors = 0xFF;
    COMSTAT status{};
    ASSERT_TRUE(ClearCommError(m_handle, &errors, &status));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(status.cbInQue, 0u);
    m_pty->Write(Bytes("seven!!"));
    // The count is exact only once all seven bytes have reached the port's side.
    WaitForInput(7);
    ASSERT_TRUE(ClearCommError(m_handle, &errors, &status));
    EXPECT_EQ(status.cbInQue, 7u);
    EXPECT_EQ(errors, 0u);  // a pty keeps no error counters
    EXPECT_TRUE(ClearCommError(m_handle, nullptr, nullptr));
}

class ModemLines : public LineStatus, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ModemLines, PtyRefusesWithAnErrorCode) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(EscapeCommFunction(m_handle, GetParam()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

INSTANTIATE_TEST_SUITE_P(Functions, ModemLines, ::testing::Values(SETRTS, CLRRTS, SETDTR, CLRDTR),
                         [](const auto& info) {
                             // The default branch stands for CLRDTR, so a further function needs
                             // its own case or two tests would share a name.
                             switch (info.param) {
                                 case SETRTS:
                                     return "SETRTS";
                                 case CLRRTS:
                                     return "CLRRTS";
                                 case SETDTR:
                                     return "SETDTR";
                                 default:
                                     return "CLRDTR";
                             }
                         });

TEST_F(LineStatus, UnknownEscapeFunctionIsInvalid) {
    // An unknown code is told apart from a known one that the device cannot carry out, which gives
    // ERROR_NOT_SUPPORTED.
    EXPECT_FALSE(EscapeCommFunction(m_handle, 99));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(LineStatus, ModemStatusOnAPtyFailsWithAnErrorCode) {
    DWORD status = 0xAB;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetCommModemStatus(m_handle, &status));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // On the same pty, a null pointer yields the parameter error, so the argument check takes
    // precedence over the missing modem lines.
    EXPECT_FALSE(GetCommModemStatus(m_handle, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
