// tavi-robot-sim: a virtual robot on a pseudo-terminal, published as a COM port.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "comms.h"
#include "exit_signals.h"
#include "headless_loop.h"
#include "port_entry.h"
#include "pty_device.h"
#include "sim_options.h"
#include "sim_window.h"

namespace {

// While the window system starts: Qt's own last words about a missing display suggest
// reinstalling, so say what is wrong and end without a core dump.
void WindowlessStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "tavi-robot-sim: cannot open a window (is DISPLAY right and the X server "
                     "running?); --headless runs without one\n");
        std::_Exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so every thread leaves the signals to the descriptor.
    ExitSignals exitSignals;

    SimOptions options;
    std::string error;
    const std::string portsDirectory = DefaultPortsDirectory();
    if (!ParseSimOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tavi-robot-sim: %s\n\n%s", error.c_str(),
                     SimHelpText(portsDirectory).c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", SimHelpText(portsDirectory).c_str());
        return 0;
    }
    if (options.version) {
        std::printf("tavi-robot-sim %s\n", COMMS_VERSION_STRING);
        return 0;
    }
    if (!exitSignals.ok()) {
        std::fprintf(stderr, "tavi-robot-sim: cannot watch for exit signals\n");
        return 1;
    }

    const auto pty = PtyDevice::Open(error);
    if (!pty) {
        std::fprintf(stderr, "tavi-robot-sim: %s\n", error.c_str());
        return 1;
    }
    // The window system first: a display that cannot be reached ends the program inside Qt,
    // and by then nothing may be published.
    std::unique_ptr<QApplication> app;
    if (!options.headless) {
        qInstallMessageHandler(WindowlessStart);
        app = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(nullptr);
    }

    // Static, so that an exit() from inside Qt (the display connection broke) still removes it.
    static std::unique_ptr<PortEntry> entry;
    PortEntry::Outcome outcome;
    entry = PortEntry::Publish(portsDirectory, options.port, pty->slavePath(), outcome, error);
    if (!entry) {
        std::fprintf(stderr, "tavi-robot-sim: %s\n", error.c_str());
        return 1;
    }
    if (outcome == PortEntry::Outcome::ReplacedStale) {
        std::fprintf(stderr, "tavi-robot-sim: replaced a stale %s left by an earlier run\n",
                     entry->name().c_str());
    }
    std::fprintf(stderr, "tavi-robot-sim: the robot listens on %s (%s) in %s\n",
                 entry->name().c_str(), pty->slavePath().c_str(), portsDirectory.c_str());

    int status = 0;
    if (options.headless) {
        status = RunHeadless(*pty, exitSignals, stdout);
    } else {
        SimWindow window(*pty, exitSignals, QString::fromStdString(entry->name()),
                         QString::fromStdString(portsDirectory));
        window.show();
        status = app->exec();
    }
    entry.reset();
    return status;
}
