#pragma once
// Runs another program of the build through the shell and keeps what it printed.

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;     // exit status, -1 when it could not start or did not exit normally
    std::string output;  // standard output, with standard error unless dropped
};

enum class StdErr { Merged, Dropped };

// Runs command (a shell command line) to its end.
ProgramRun RunProgram(const std::string& command, StdErr stdErr = StdErr::Merged);

// The text split at its line ends, without them.
std::vector<std::string> SplitLines(const std::string& text);
