#pragma once
// Shared bits of the window tests: the profile file and finding widgets by their text.

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QWidget>

inline constexpr char kCommPortKey[] = "Settings/CommPort";

// Where the profile must live for the panel's organisation and application names.
inline QString ProfilePath() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") +
           QStringLiteral("/Local AppWizard-Generated Applications/TaviRobotControlPanel.conf");
}

inline void ClearProfile() {
    QSettings profile;
    profile.clear();
    profile.sync();
}

inline void StoreProfilePort(const QVariant& value) {
    QSettings profile;
    profile.setValue(kCommPortKey, value);
    profile.sync();
}

inline void StoreProfileHoldToDrive(bool on) {
    QSettings profile;
    profile.setValue(QStringLiteral("Settings/HoldToDrive"), on ? 1 : 0);
    profile.sync();
}

// The stored value as the file holds it, read apart from the application's own settings.
inline QVariant StoredProfilePort() {
    return QSettings(ProfilePath(), QSettings::IniFormat).value(kCommPortKey);
}

inline QPushButton* FindButton(QWidget* parent, const QString& text) {
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}
