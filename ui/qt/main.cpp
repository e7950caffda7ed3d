#include "exit_signal_notifier.h"
#include "panel_app.h"

int main(int argc, char** argv) {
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
