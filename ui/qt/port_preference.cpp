/*
 * Moves three settings between memory and QSettings, which finds its store by the application's
 * organisation and name, so both must be set before Load or Save. The setters change memory only,
 * and Save writes all three values together.
 */
#include "port_preference.h"

#include <QDialog>
#include <QSettings>
#include <QVariant>

#include "com_ports_dlg.h"
#include "profile_names.h"

namespace {

QString SettingsKey(const char* entry) {
    return QStringLiteral("%1/%2").arg(QLatin1String(kSettingsSection), QLatin1String(entry));
}

}  // namespace

CPortPreference::CPortPreference() : m_comPort(kDefaultCommPort) {}

CPortPreference::~CPortPreference() = default;

int CPortPreference::Load() {
    const QSettings profile;
    bool isNumber = false;
    // An absent entry or text that is no integer leaves isNumber false, which tells it apart from
    // a stored 0.
    const qlonglong port = profile.value(SettingsKey(kCommPortEntry)).toLongLong(&isNumber);
    m_comPort = CommPortFromProfile(isNumber, port);
    m_holdToDrive = profile.value(SettingsKey(kHoldToDriveEntry)).toString() == QLatin1String("1");
    m_useGamepad = profile.value(SettingsKey(kUseGamepadEntry)).toString() != QLatin1String("0");
    return m_comPort;
}

bool CPortPreference::Save() {
    QSettings profile;
    profile.setValue(SettingsKey(kCommPortEntry), m_comPort);
    profile.setValue(SettingsKey(kHoldToDriveEntry), m_holdToDrive ? 1 : 0);
    profile.setValue(SettingsKey(kUseGamepadEntry), m_useGamepad ? 1 : 0);
    profile.sync();
    return profile.status() == QSettings::NoError;
}

void CPortPreference::ChoosePort(QWidget* parent) {
    CComPortsDlg dialog(parent);
    dialog.m_comPort = m_comPort;
    // Cancel leaves both the member and the profile as they were.
    if (dialog.exec() == QDialog::Accepted) {
        m_comPort = dialog.m_comPort;
        Save();
    }
}

int CPortPreference::GetPort() const {
    return m_comPort;
}
