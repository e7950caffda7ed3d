// tavi-robot-sim: a virtual robot on a pseudo-terminal, published as a COM port.

#include <QApplication>
#include <cstdio>
#include <string>

#include "exit_signals.h"
#include "headless_loop.h"
#include "port_entry.h"
#include "pty_device.h"
#include "sim_options.h"
#include "sim_window.h"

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
    if (!exitSignals.ok()) {
        std::fprintf(stderr, "tavi-robot-sim: cannot watch for exit signals\n");
        return 1;
    }

    const auto pty = PtyDevice::Open(error);
    if (!pty) {
        std::fprintf(stderr, "tavi-robot-sim: %s\n", error.c_str());
        return 1;
    }
    PortEntry::Outcome outcome;
    const auto entry =
        PortEntry::Publish(portsDirectory, options.port, pty->slavePath(), outcome, error);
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

    if (options.headless) {
        return RunHeadless(*pty, exitSignals, stdout);
    }
    QApplication app(argc, argv);
    SimWindow window(*pty, exitSignals, QString::fromStdString(entry->name()),
                     QString::fromStdString(portsDirectory));
    window.show();
    return app.exec();
}
