#pragma once
// The simulator's command line.

#include <string>

struct SimOptions {
    int port = 1;  // COM1, the panel's default preference
    bool headless = false;
    bool help = false;
    bool version = false;
};

// false with error filled for a bad command line.
bool ParseSimOptions(int argc, char** argv, SimOptions& options, std::string& error);

std::string SimHelpText(const std::string& portsDirectory);
