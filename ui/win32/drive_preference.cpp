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
