/*
 * Runs a shell command through popen, gathers its output and turns the wait status into an exit
 * status, or -1 after a signal.
 */
#include "program_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

ProgramRun RunProgram(const std::string& command, StdErr stdErr) {
    ProgramRun run;
    const char* redirect = stdErr == StdErr::Merged ? " 2>&1" : " 2>/dev/null";
    std::FILE* pipe = popen((command + redirect).c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        run.output += buffer;
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}
