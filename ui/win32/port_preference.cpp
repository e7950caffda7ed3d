#include "port_preference.h"

#include "com_ports_dlg.h"
#include "panel_identity.h"
#include "registry_profile.h"

namespace {

constexpr char kSection[] = "Settings";
constexpr char kEntry[] = "CommPort";
constexpr int kDefaultPort = 1;

CRegistryProfile Profile() {
    return CRegistryProfile(kRegistryKey, kAppName);
}

}  // namespace

CPortPreference::CPortPreference() : m_comPort(kDefaultPort) {}

CPortPreference::~CPortPreference() = default;

int CPortPreference::Load() {
    // Stored unchecked: a number out of range is refused later by the link, and reported.
    m_comPort = Profile().ReadInt(kSection, kEntry, kDefaultPort);
    return m_comPort;
}

int CPortPreference::Save() {
    return Profile().WriteInt(kSection, kEntry, m_comPort) ? TRUE : FALSE;
}

void CPortPreference::ChoosePort(HWND owner) {
    CComPortsDlg dialog;
    dialog.m_comPort = m_comPort;
    if (dialog.DoModal(owner) == IDOK) {
        m_comPort = dialog.m_comPort;
        Save();
    }
}
