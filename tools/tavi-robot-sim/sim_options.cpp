/*
 * Reads the command line into SimOptions in one pass and supplies the help text. Arguments are
 * taken from left to right, so a repeated --port keeps the last value. The first error ends the
 * pass, with its message in error and the options read before it still set. Help and version are
 * only noted here and acted on by main after the parse, so a bad argument on the same line wins
 * over --help.
 */
#include "sim_options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

bool ParsePort(std::string_view text, int& port) {
    int value = 0;
    // from_chars takes no leading space or plus sign and does not rely on a terminator, which a
    // string_view need not have. The end check rejects "12x", and a number too large for int gives
    // an error code instead of wrapping.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 255) {
        return false;
    }
    // Set only on success, so a rejected text leaves the earlier port unchanged.
    port = value;
    return true;
}

}  // namespace

bool ParseSimOptions(int argc, char** argv, SimOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--port" || arg.rfind("--port=", 0) == 0) {
            // "--port 7" and "--port=7" both end in the same check. "--port=" gives an empty
            // value, which ParsePort rejects.
            std::string_view value;
            if (arg == "--port") {
                if (i + 1 >= argc) {
                    error = "--port needs a number from 1 to 255";
                    return false;
                }
                // Takes the next argument whatever it looks like, so in "--port --headless" the
                // second word is reported as a bad number.
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--port="));
            }
            if (!ParsePort(value, options.port)) {
                error = "--port needs a number from 1 to 255, not '" + std::string(value) + "'";
                return false;
            }
        } else if (arg == "-qwindowgeometry") {
            // Qt's own: left in place for the window system to read.
            if (i + 1 >= argc) {
                error = "-qwindowgeometry needs a geometry such as +410+0";
                return false;
            }
            // Steps over the geometry, which would otherwise be reported as unknown; its form is
            // not checked here.
            ++i;
        } else {
            // Other Qt options end here too; one that should reach QApplication needs a branch of
            // its own, like the one above.
            error = "unknown argument '" + std::string(arg) + "'";
            return false;
        }
    }
    return true;
}

// The port range, the default and the sample lines are written out by hand, so a change to
// ParsePort or EventLine has to be repeated here.
std::string SimHelpText(const std::string& portsDirectory) {
    return "Usage: tavi-robot-sim [--port N] [--headless] [-qwindowgeometry GEOMETRY]\n"
           "       tavi-robot-sim --help | --version\n"
           "\n"
           "A virtual Tavi robot on a pseudo-terminal. It publishes the pty as COM<N> (default\n"
           "COM1) in the serial port directory\n"
           "  " +
           portsDirectory +
           "\n"
           "($COMMS_PORTS_DIR when set), decodes the motor commands that arrive and shows the\n"
           "robot from above. The entry is removed when the simulator ends.\n"
           "\n"
           "Options:\n"
           "  --port N     publish as COM<N>, N from 1 to 255 (default 1)\n"
           "  --headless   no window: print one line per decoded command on standard output\n"
           "  --help       this text\n"
           "  --version    print the program's version and exit\n"
           "  -qwindowgeometry WxH+X+Y\n"
           "               where the window opens (size, position or both)\n"
           "\n"
           "Esc or Ctrl+Q closes the window.\n"
           "\n"
           "Pointing the control panel at it: start the panel with the same port directory\n"
           "(the same user, or the same COMMS_PORTS_DIR), open File > Select COM Port... and\n"
           "choose COM<N>. COM1 is the panel's default, so with the default port the panel\n"
           "finds the simulator without any change. scripts/run does all of this for you.\n"
           "\n"
           "Headless lines look like\n"
           "  C1 3F  left wheel forward 63 | wheels L=+63 R=+0 | pose x=0.000 y=0.000 "
           "heading=0.0\n"
           "  BC  stop | wheels L=+0 R=+0 | pose x=0.120 y=0.000 heading=0.0\n"
           "  ?? 7F  unknown: value byte without a command | unknown=1\n"
           "with the pose (metres, degrees) the robot had when the command came.\n";
}
