/*
 * Answers the first argument it knows, so "--help --version" gives the help text alone. Others are
 * passed over without an error, as they may be the toolkit's.
 */
#include "panel_command_line.h"

#include <string_view>

std::optional<std::string> PanelCommandLineReply(int argc, const char* const* argv,
                                                 const std::string& version) {
    for (int i = 1; i < argc; ++i) {
        // Through a string_view, == compares the characters; between a char pointer and a literal
        // it would compare addresses.
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            return "tavi-robot-panel " + version + "\n";
        }
        if (arg == "--help" || arg == "-h") {
            return "Usage: tavi-robot-panel [--help | --version] [toolkit options]\n"
                   "\n"
                   "The control panel of the Tavi robot: drives it over the COM port chosen\n"
                   "with File > Select COM Port... (COM1 by default) with the arrow keys, the\n"
                   "space bar or a gamepad.\n"
                   "\n"
                   "Options:\n"
                   "  -h, --help   this text\n"
                   "  --version    print the program's version and exit\n"
                   "The toolkit's standard options (such as -platform) are accepted too.\n";
        }
    }
    return std::nullopt;
}
