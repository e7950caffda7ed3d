#include <cstdio>

#include "comms.h"
#include "exit_signal_notifier.h"
#include "panel_app.h"
#include "panel_command_line.h"

int main(int argc, char** argv) {
    // Before the application object, which would connect to the display.
    if (const auto reply = PanelCommandLineReply(argc, argv, COMMS_VERSION_STRING)) {
        std::fputs(reply->c_str(), stdout);
        return 0;
    }
    CPanelApp app(argc, argv);
    // Ending the event loop deletes the frame, and the frame stops the robot on its way out.
    ExitSignalNotifier exitSignals;
    QObject::connect(&exitSignals, &ExitSignalNotifier::exitRequested, &app,
                     [&app] { app.exit(0); });
    if (!app.InitInstance()) {
        return 1;
    }
    return app.exec();
}
