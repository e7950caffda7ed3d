// Every program answers --version with its name and the project's version, and exits 0 without
// needing a display or a port.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comms.h"
#include "program_run.h"

namespace {

struct Program {
    const char* name;
    const char* path;
};

// The list is filled while googletest registers the tests, so a program whose path macro is not
// defined gets no test at all instead of a failing one.
std::vector<Program> Programs() {
    std::vector<Program> programs{{"comms-ports", COMMS_PORTS_EXE}};
#ifdef TAVI_ROBOT_SIM_EXE
    programs.push_back({"tavi-robot-sim", TAVI_ROBOT_SIM_EXE});
#endif
#ifdef TAVI_ROBOT_PANEL_EXE
    programs.push_back({"tavi-robot-panel", TAVI_ROBOT_PANEL_EXE});
#endif
    return programs;
}

// Standard output alone; no display, so a window could not open.
ProgramRun RunWithoutDisplay(const std::string& command) {
    // QT_QPA_PLATFORM is removed as well, so that a setting inherited from the test run, such as
    // offscreen, cannot give a program a platform to open its window on.
    return RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + command,
                      StdErr::Dropped);
}

class VersionOption : public ::testing::TestWithParam<Program> {};

TEST_P(VersionOption, PrintsNameAndVersion) {
    const ProgramRun run = RunWithoutDisplay(std::string(GetParam().path) + " --version");
    EXPECT_EQ(run.status, 0);
    // The comparison is exact, so one more line on standard output fails the test.
    EXPECT_EQ(run.output, std::string(GetParam().name) + " " + COMMS_VERSION_STRING + "\n");
}

TEST_P(VersionOption, HelpMentionsIt) {
    const ProgramRun run = RunWithoutDisplay(std::string(GetParam().path) + " --help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("--version"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionOption, ::testing::ValuesIn(Programs()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // Test names may not hold a hyphen: comms-ports becomes
                                 // comms_ports here, while the expected output still uses the
                                 // hyphenated name.
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
