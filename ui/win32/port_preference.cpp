/*
 * Holds the port number in memory and copies it to and from the registry profile; it is the
 * default until Load or ChoosePort replaces it.
 */
#include "port_preference.h"

#include "com_ports_dlg.h"
#include "profile_names.h"
#include "registry_profile.h"

namespace {

CRegistryProfile Profile() {
    return CRegistryProfile(kRegistryKey, kAppName);
}

}  // namespace

CPortPreference::CPortPreference() : m_comPort(kDefaultCommPort) {}

CPortPreference::~CPortPreference() = default;

int CPortPreference::Load() {
    // Stored unchecked: a number out of range is refused later by the link, and reported.
    m_comPort = Profile().ReadInt(kSettingsSection, kCommPortEntry, kDefaultCommPort);
    return m_comPort;
}

int CPortPreference::Save() {
    return Profile().WriteInt(kSettingsSection, kCommPortEntry, m_comPort) ? TRUE : FALSE;
}

void CPortPreference::ChoosePort(HWND owner) {
    CComPortsDlg dialog;
    // The dialog starts from the current port; any result but IDOK leaves both the member and the
    // registry unchanged.
    dialog.m_comPort = m_comPort;
    if (dialog.DoModal(owner) == IDOK) {
        m_comPort = dialog.m_comPort;
        Save();
    }
}
