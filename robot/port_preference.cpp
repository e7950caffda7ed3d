#include "port_preference.h"

#include <QDialog>
#include <QSettings>
#include <QVariant>

#include <limits>

#include "com_ports_dlg.h"

namespace {

constexpr char kCommPortKey[] = "Settings/CommPort";
constexpr int kDefaultPort = 1;

}  // namespace

CPortPreference::CPortPreference() : m_comPort(kDefaultPort) {}

CPortPreference::~CPortPreference() = default;

int CPortPreference::Load() {
    const QSettings profile;
    // Read wide: a narrowing read would take a number too big for an int as a different port.
    bool isNumber = false;
    const qlonglong port = profile.value(kCommPortKey).toLongLong(&isNumber);
    const bool fits =
        port >= std::numeric_limits<int>::min() && port <= std::numeric_limits<int>::max();
    // Any integer is kept as stored; the link refuses numbers outside its range later.
    m_comPort = isNumber && fits ? static_cast<int>(port) : kDefaultPort;
    return m_comPort;
}

bool CPortPreference::Save() {
    QSettings profile;
    profile.setValue(kCommPortKey, m_comPort);
    profile.sync();
    return profile.status() == QSettings::NoError;
}

void CPortPreference::ChoosePort(QWidget* parent) {
    CComPortsDlg dialog(parent);
    dialog.m_comPort = m_comPort;
    if (dialog.exec() == QDialog::Accepted) {
        m_comPort = dialog.m_comPort;
        Save();
    }
}

int CPortPreference::GetPort() const {
    return m_comPort;
}
