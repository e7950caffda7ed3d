#include "drive_preference.h"

#include "profile_names.h"
#include "registry_profile.h"

namespace {

constexpr char kHoldToDriveEntry[] = "HoldToDrive";

}  // namespace

bool CDrivePreference::LoadHoldToDrive() const {
    return CRegistryProfile(kRegistryKey, kAppName)
               .ReadInt(kSettingsSection, kHoldToDriveEntry, 0) != 0;
}

void CDrivePreference::SaveHoldToDrive(bool on) const {
    CRegistryProfile(kRegistryKey, kAppName)
        .WriteInt(kSettingsSection, kHoldToDriveEntry, on ? 1 : 0);
}
