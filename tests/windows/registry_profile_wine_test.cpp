// The registry profile under a key of its own: absent and unreadable values give the default,
// written numbers come back unchanged as REG_DWORD.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "registry_profile.h"

namespace {

// SetUp and TearDown delete the whole tree under this name, so it has to be a key that no program
// keeps settings in.
constexpr char kCompany[] = "TaviRobotControlPanel registry tests";
constexpr char kApp[] = "Profile";
// Spells out kCompany, kApp and the section "Settings" by hand, because StoredType and the text
// test reach the registry without going through CRegistryProfile. Change one and the others must
// follow.
constexpr char kSectionPath[] = "Software\\TaviRobotControlPanel registry tests\\Profile\\Settings";

class RegistryProfileTest : public ::testing::Test {
protected:
    // Clearing beforehand as well covers a run that was killed before TearDown, whose leftover
    // value would break the absent-value test.
    void SetUp() override { RemoveCompanyKey(); }
    void TearDown() override { RemoveCompanyKey(); }

    static void RemoveCompanyKey() {
        // The result is ignored because the key is often not there yet, which is reported as an
        // error.
        RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\") + kCompany).c_str());
    }

    static DWORD StoredType() {
        // Stays 0 when the value is missing, which cannot be mistaken for REG_DWORD.
        DWORD type = 0;
        RegGetValueA(HKEY_CURRENT_USER, kSectionPath, "CommPort", RRF_RT_ANY, &type, nullptr,
                     nullptr);
        return type;
    }

    CRegistryProfile m_profile{kCompany, kApp};
};

TEST_F(RegistryProfileTest, AbsentValueGivesTheDefault) {
    EXPECT_EQ(m_profile.ReadInt("Settings", "CommPort", 1), 1);
}

TEST_F(RegistryProfileTest, TextValueGivesTheDefault) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSectionPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const char text[] = "7";
    // The size includes the terminator, as REG_SZ data requires. The text is "7" while the default
    // is 1, so a reader that converted text to a number would be noticed.
    RegSetValueExA(key, "CommPort", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    EXPECT_EQ(m_profile.ReadInt("Settings", "CommPort", 1), 1);
}

class RegistryRoundTrip : public RegistryProfileTest, public ::testing::WithParamInterface<int> {};

TEST_P(RegistryRoundTrip, WrittenNumberComesBackUnchangedAsDword) {
    ASSERT_TRUE(m_profile.WriteInt("Settings", "CommPort", GetParam()));
    EXPECT_EQ(StoredType(), static_cast<DWORD>(REG_DWORD));
    // The default 1 is not among the parameters, so a read that falls back to it fails here.
    EXPECT_EQ(m_profile.ReadInt("Settings", "CommPort", 1), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ports, RegistryRoundTrip, ::testing::Values(7, 0, 300, -5, 255),
                         [](const auto& info) {
                             // Test names may not contain a minus sign, so -5 becomes "Minus5" and
                             // 300 becomes "Port300".
                             const int port = info.param;
                             return port < 0 ? "Minus" + std::to_string(-port)
                                             : "Port" + std::to_string(port);
                         });

}  // namespace
