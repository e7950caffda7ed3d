#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "comms.h"
#include "pty_port.h"

namespace {

struct RunResult {
    int status = -1;
    std::vector<std::string> lines;
    std::string text;
};

// Runs the program with the port directory of this process.
RunResult RunTool(const std::string& args = "") {
    RunResult result;
    const std::string command = std::string(COMMS_PORTS_EXE) + " " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        result.text += buffer;
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(result.text);
    for (std::string line; std::getline(in, line);) {
        result.lines.push_back(line);
    }
    return result;
}

// The output line that starts with the port's name and a separator, or "".
std::string LineFor(const RunResult& run, const std::string& name) {
    for (const std::string& line : run.lines) {
        if (line.rfind(name + " ", 0) == 0 || line == name) {
            return line;
        }
    }
    return {};
}

// Numbers the built-in names never reach, so no device of this machine gets in the way.
constexpr int kFreePort = 150;
constexpr int kHeldPort = 151;

TEST(CommsPortsTool, ListsMappedPortWithItsDevice) {
    PortsDir dir;
    PtyPort pty(dir, kFreePort);

    const RunResult run = RunTool();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LineFor(run, "COM150"), "COM150  " + pty.slavePath()) << run.text;
    EXPECT_EQ(LineFor(run, "COM151"), "") << run.text;
}

TEST(CommsPortsTool, MarksHeldPortBusy) {
    PortsDir dir;
    PtyPort free(dir, kFreePort);
    PtyPort held(dir, kHeldPort);
    CComms holder;
    char mode[] = "COM151: baud=115200 parity=N data=8 stop=1";
    ASSERT_EQ(holder.SetCommPort(mode), CERR_NONE);

    const RunResult run = RunTool();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LineFor(run, "COM151"), "COM151  " + held.slavePath() + "  busy") << run.text;
    EXPECT_EQ(LineFor(run, "COM150"), "COM150  " + free.slavePath()) << run.text;
}

// Opening a port toggles DTR and RTS, which resets boards wired to reset on DTR: the tool
// lists ports and marks the held ones without opening any device.
TEST(CommsPortsTool, OpensNoDevice) {
    PortsDir dir;
    PtyPort free(dir, kFreePort);
    PtyPort held(dir, kHeldPort);
    CComms holder;
    char mode[] = "COM151: baud=115200 parity=N data=8 stop=1";
    ASSERT_EQ(holder.SetCommPort(mode), CERR_NONE);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const PtyPort* pty : {&free, &held}) {
        ASSERT_GE(inotify_add_watch(watch, pty->slavePath().c_str(), IN_OPEN | IN_CLOSE), 0);
    }

    const RunResult run = RunTool();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LineFor(run, "COM151"), "COM151  " + held.slavePath() + "  busy") << run.text;
    EXPECT_EQ(LineFor(run, "COM150"), "COM150  " + free.slavePath()) << run.text;
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a device was opened or closed";
    close(watch);
}

TEST(CommsPortsTool, HelpAndBadArguments) {
    const RunResult help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("Usage: comms-ports"), std::string::npos);

    const RunResult bad = RunTool("--bogus");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.text.find("unknown argument '--bogus'"), std::string::npos);
}

}  // namespace
