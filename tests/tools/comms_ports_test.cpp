/*
 * Runs the comms-ports program as a separate process and checks its exit status and printed lines.
 * The tests arrange ports with PortsDir, PtyPort and FakeSysfs, which set environment variables
 * that the program inherits, so these objects must exist before RunTool() is called and live until
 * it returns. Ports to be shown as busy are held by a CComms object in the test process itself.
 * The named-port cases share one test body and differ in how they arrange COM150.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comms.h"
#include "fake_sysfs.h"
#include "program_run.h"
#include "pty_port.h"

namespace {

struct RunResult {
    int status = -1;
    std::vector<std::string> lines;
    std::string text;
};

// Runs the program with the port directory of this process.
RunResult RunTool(const std::string& args = "") {
    ProgramRun run = RunProgram(std::string(COMMS_PORTS_EXE) + " " + args);
    // The members are initialised from left to right, so the lines are split before the output is
    // moved away.
    return {run.status, SplitLines(run.output), std::move(run.output)};
}

// The output line that starts with the port's name and a separator, or "".
std::string LineFor(const RunResult& run, const std::string& name) {
    for (const std::string& line : run.lines) {
        // The space after the name keeps "COM15" from matching the line of COM150; the second test
        // accepts a port printed without a device.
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
    // Nothing is mapped as COM151, so the list must have no line for it.
    EXPECT_EQ(LineFor(run, "COM151"), "") << run.text;
}

TEST(CommsPortsTool, MarksHeldPortBusy) {
    PortsDir dir;
    PtyPort free(dir, kFreePort);
    PtyPort held(dir, kHeldPort);
    CComms holder;
    // The mode text is a local array, so SetCommPort gets a writable buffer.
    char mode[] = "COM151: baud=115200 parity=N data=8 stop=1";
    ASSERT_EQ(holder.SetCommPort(mode), CERR_NONE);

    const RunResult run = RunTool();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LineFor(run, "COM151"), "COM151  " + held.slavePath() + "  busy") << run.text;
    // The free port is compared as a whole line, so a "busy" mark on it would fail the test.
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
    // Non-blocking, so that the read below fails at once when no event is queued instead of
    // waiting for one.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watches are added after the ptys are set up and the holder has its port, so those opens
    // leave no events behind.
    for (const PtyPort* pty : {&free, &held}) {
        ASSERT_GE(inotify_add_watch(watch, pty->slavePath().c_str(), IN_OPEN | IN_CLOSE), 0);
    }

    const RunResult run = RunTool();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LineFor(run, "COM151"), "COM151  " + held.slavePath() + "  busy") << run.text;
    EXPECT_EQ(LineFor(run, "COM150"), "COM150  " + free.slavePath()) << run.text;
    char events[4096];
    // A negative result means the queue is empty; one open or close of either slave during the run
    // would make read return a positive byte count.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a device was opened or closed";
    close(watch);
}

TEST(CommsPortsTool, UsbAdapterLineEndsWithItsDescription) {
    PortsDir dir;
    FakeSysfs sysfs;
    sysfs.AddUsbTty("ttyUSB0", "1-2", FakeSysfs::FullUsbAttributes());
    // This adapter leaves out idProduct, manufacturer and serial, and its product text holds an
    // escape character. The expected line shows 0000 for the missing id, nothing for the missing
    // texts and '?' for the escape.
    sysfs.AddUsbTty("ttyUSB1", "1-3", {{"idVendor", "1a86"}, {"product", "Bad\x1b[2Jtext"}});
    PtyPort usb(dir, kFreePort);
    PtyPort bare(dir, kHeldPort);
    // This pty is not indexed in the fake sysfs, so it has no description to print in the plain
    // list.
    PtyPort plain(dir, 152);
    sysfs.IndexDevice(usb.slavePath(), "ttyUSB0");
    sysfs.IndexDevice(bare.slavePath(), "ttyUSB1");
    CComms holder;
    char mode[] = "COM150: baud=115200 parity=N data=8 stop=1";
    ASSERT_EQ(holder.SetCommPort(mode), CERR_NONE);

    const RunResult run = RunTool();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        LineFor(run, "COM150"),
        "COM150  " + usb.slavePath() + "  busy  FT232R USB UART (FTDI) 0403:6001 serial A50285BI")
        << run.text;
    EXPECT_EQ(LineFor(run, "COM151"), "COM151  " + bare.slavePath() + "  Bad?[2Jtext 1a86:0000")
        << "control characters are not passed to the terminal\n"
        << run.text;
    EXPECT_EQ(LineFor(run, "COM152"), "COM152  " + plain.slavePath()) << run.text;

    const RunResult longRun = RunTool("--long");
    EXPECT_EQ(longRun.status, 0);
    EXPECT_EQ(LineFor(longRun, "COM152"), "COM152  " + plain.slavePath() + "  pseudo-terminal")
        << longRun.text;
    // The long form adds "pseudo-terminal" to the port without a description but leaves the line
    // of a described adapter as it was.
    EXPECT_EQ(LineFor(longRun, "COM150"), LineFor(run, "COM150")) << longRun.text;
    EXPECT_EQ(RunTool("-l").text, longRun.text);
}

TEST(CommsPortsTool, JsonWithoutPortsIsAnEmptyArray) {
    PortsDir dir;
    const RunResult run = RunTool("--json");
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, so not even a notice on standard error may appear, since
    // RunTool merges both streams.
    EXPECT_EQ(run.text, "[]\n");
}

// A port named on the command line: its line, and why it would not open.
struct NamedCase {
    // Also serves as the case's name in the test suite, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Arranges COM150 and returns the words its report must hold.
    std::vector<std::string> (*arrange)(PortsDir&, std::vector<std::unique_ptr<PtyPort>>&,
                                        std::unique_ptr<CComms>&);
    // The expected exit status: 0 for the free port, 1 for the ones that would not open.
    int status;
};

class NamedPortTest : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedPortTest, TellsWhyThePortWouldNotOpen) {
    // The ptys refer to dir and are destroyed before it, because locals go in reverse order of
    // declaration.
    PortsDir dir;
    std::vector<std::unique_ptr<PtyPort>> ptys;
    std::unique_ptr<CComms> holder;
    // The case puts its ptys and its holder into these variables, so they stay open after arrange
    // returns and through the run below.
    const std::vector<std::string> words = GetParam().arrange(dir, ptys, holder);

    const RunResult run = RunTool("COM150");
    EXPECT_EQ(run.status, GetParam().status) << run.text;
    ASSERT_FALSE(run.lines.empty()) << run.text;
    for (const std::string& word : words) {
        EXPECT_NE(run.text.find(word), std::string::npos) << run.text << "\nlacks: " << word;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, NamedPortTest,
    ::testing::Values(
        NamedCase{"free",
                  [](PortsDir& dir, std::vector<std::unique_ptr<PtyPort>>& ptys,
                     std::unique_ptr<CComms>&) -> std::vector<std::string> {
                      ptys.push_back(std::make_unique<PtyPort>(dir, kFreePort));
                      // The line end right after the path rules out a "busy" mark or any other
                      // addition.
                      return {"COM150  " + ptys[0]->slavePath() + "\n"};
                  },
                  0},
        NamedCase{"held",
                  [](PortsDir& dir, std::vector<std::unique_ptr<PtyPort>>& ptys,
                     std::unique_ptr<CComms>& holder) -> std::vector<std::string> {
                      ptys.push_back(std::make_unique<PtyPort>(dir, kFreePort));
                      holder = std::make_unique<CComms>();
                      char mode[] = "COM150: baud=115200 parity=N data=8 stop=1";
                      EXPECT_EQ(holder->SetCommPort(mode), CERR_NONE);
                      // The port is held by this test process, so the report must give its own
                      // process id.
                      return {"COM150  " + ptys[0]->slavePath() + "  busy\n", "another program",
                              "process " + std::to_string(getpid())};
                  },
                  1},
        NamedCase{"dangling_link",
                  [](PortsDir& dir, std::vector<std::unique_ptr<PtyPort>>&,
                     std::unique_ptr<CComms>&) -> std::vector<std::string> {
                      // The link itself can be made although its target is missing; the report
                      // must name the target and say that it does not exist.
                      dir.Map(kFreePort, "/nonexistent/adapter");
                      return {"COM150  /nonexistent/adapter\n", "symbolic link", "does not exist"};
                  },
                  1},
        NamedCase{"unmapped",
                  [](PortsDir&, std::vector<std::unique_ptr<PtyPort>>&,
                     std::unique_ptr<CComms>&) -> std::vector<std::string> {
                      // Nothing is mapped here, so the port's name stands alone on its line,
                      // without a device path.
                      return {"COM150\n", "not mapped"};
                  },
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommsPortsTool, NamedPortsTakeLongButNotJson) {
    PortsDir dir;
    PtyPort pty(dir, kFreePort);
    const RunResult longRun = RunTool("--long COM150");
    EXPECT_EQ(longRun.status, 0) << longRun.text;
    EXPECT_EQ(LineFor(longRun, "COM150"), "COM150  " + pty.slavePath() + "  pseudo-terminal")
        << longRun.text;
    // Status 2 marks wrong usage, apart from the 1 that a port which would not open gives.
    EXPECT_EQ(RunTool("--json COM150").status, 2);
}

TEST(CommsPortsTool, HelpAndBadArguments) {
    const RunResult help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("Usage: comms-ports"), std::string::npos);

    const RunResult bad = RunTool("--bogus");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.text.find("unknown argument '--bogus'"), std::string::npos);

    // Each option is accepted alone; only the pair is refused, with a message naming both.
    const RunResult both = RunTool("--json --long");
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.text.find("--json and --long do not go together"), std::string::npos);
}

}  // namespace
