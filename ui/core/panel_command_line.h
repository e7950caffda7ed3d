#pragma once
// The panel's own command-line options, answered before any window or display is touched.

#include <optional>
#include <string>

// The text to print on standard output, after which the panel ends with status 0, for
// --version and --help; nothing for any other command line, which is left to the toolkit.
std::optional<std::string> PanelCommandLineReply(int argc, const char* const* argv,
                                                 const std::string& version);
