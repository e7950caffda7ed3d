#pragma once
// The application profile in the registry: HKEY_CURRENT_USER\Software\<company>\<application>,
// one subkey per section, integers as REG_DWORD.

#include <string>

class CRegistryProfile {
public:
    CRegistryProfile(std::string companyKey, std::string appName);

    int ReadInt(const char* section, const char* entry, int defaultValue) const;
    bool WriteInt(const char* section, const char* entry, int value) const;

private:
    std::string SectionPath(const char* section) const;

    std::string m_companyKey;
    std::string m_appName;
};
