#include "drive_preference.h"

#include "profile_names.h"
#include "registry_profile.h"

bool CDrivePreference::LoadHoldToDrive() const {
    // 1 is on; anything else, absent included, is off.
    return CRegistryProfile(kRegistryKey, kAppName)
               .ReadInt(kSettingsSection, kHoldToDriveEntry, 0) == 1;
}

void CDrivePreference::SaveHoldToDrive(bool on) const {
    CRegistryProfile(kRegistryKey, kAppName)
        .WriteInt(kSettingsSection, kHoldToDriveEntry, on ? 1 : 0);
}

bool CDrivePreference::LoadUseGamepad() const {
    // 0 is off; anything else, absent included, is on.
    return CRegistryProfile(kRegistryKey, kAppName)
               .ReadInt(kSettingsSection, kUseGamepadEntry, 1) != 0;
}

void CDrivePreference::SaveUseGamepad(bool on) const {
    CRegistryProfile(kRegistryKey, kAppName)
        .WriteInt(kSettingsSection, kUseGamepadEntry, on ? 1 : 0);
}
