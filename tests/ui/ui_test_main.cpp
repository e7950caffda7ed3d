// Runs the window tests inside the panel's application object, on Qt's offscreen platform, with a
// private profile directory.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include "panel_app.h"
#include "profile_names.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Settings read XDG_CONFIG_HOME once, before the first profile access.
    QTemporaryDir config;
    if (!config.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    CPanelApp app(argc, argv);
    app.SetRegistryKey(QString::fromLatin1(kRegistryKey));
    return RUN_ALL_TESTS();
}
