/*
 * Reads and writes single integers under the current user's registry key, opening and closing the
 * section's key within each call, so no handle outlives it.
 */
#include "registry_profile.h"

#include <windows.h>

#include <cstdint>
#include <utility>

CRegistryProfile::CRegistryProfile(std::string companyKey, std::string appName)
    : m_companyKey(std::move(companyKey)), m_appName(std::move(appName)) {}

// Section "Settings" of company "A" and application "B" gives Software\A\B\Settings.
std::string CRegistryProfile::SectionPath(const char* section) const {
    return "Software\\" + m_companyKey + "\\" + m_appName + "\\" + section;
}

int CRegistryProfile::ReadInt(const char* section, const char* entry, int defaultValue) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return defaultValue;
    }
    DWORD type = 0;
    DWORD value = 0;
    // Passed in as the buffer's size and returned as the stored value's size, which the check
    // below compares.
    DWORD size = sizeof value;
    const LONG status =
        RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // Anything but a whole DWORD is unreadable and gives the default.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
        return defaultValue;
    }
    // Stored as written: a DWORD holds any int.
    return static_cast<std::int32_t>(value);
}

bool CRegistryProfile::WriteInt(const char* section, const char* entry, int value) const {
    HKEY key = nullptr;
    // Opens the section's key, or creates it with any missing parents, so the first write needs no
    // setup.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, 0, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // A negative value survives the round trip: -1 is stored as 0xFFFFFFFF and ReadInt turns it
    // back into -1.
    const DWORD data = static_cast<DWORD>(value);
    const LONG status =
        RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}
