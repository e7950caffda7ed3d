// The simulator program, headless, against the serial library and the robot link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_port.h"
#include "robot_link.h"
#include "sim_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kSim = TAVI_ROBOT_SIM_EXE;

std::string EntryPath(const PortsDir& dir, int number) {
    return dir.path() + "/COM" + std::to_string(number);
}

// Starts a headless simulator on COM<number> and waits until its entry is published.
std::unique_ptr<SimProcess> StartSim(const PortsDir& dir, int number) {
    // The number becomes both the --port argument here and the COM<number> entry that the wait
    // below looks for, so the two cannot drift apart.
    auto sim = std::make_unique<SimProcess>(
        kSim, std::vector<std::string>{"--headless", "--port", std::to_string(number)});
    // A missing entry only records a failure, because ASSERT_TRUE cannot be used in a function
    // that returns a value. The simulator is returned either way, and the test goes on to its own
    // checks.
    EXPECT_TRUE(WaitForPath(EntryPath(dir, number))) << sim->Errors();
    return sim;
}

// Writes raw bytes to the published port, as a program on the robot's line would.
void WriteToPort(const std::string& path, const std::vector<unsigned char>& bytes) {
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
    // process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A timeout or the end of output gives a marker text instead of an empty string, so a comparison
// that fails shows that no line came.
std::string NextLine(SimProcess& sim) {
    std::string line;
    return sim.ReadLine(line) ? line : "<no line>";
}

// The text of a line up to the first " | ".
std::string Head(const std::string& line) {
    // With no " | " in the line, find gives npos and the whole line is returned.
    return line.substr(0, line.find(" | "));
}

// The wheels part of a line: "wheels L=+63 R=+0".
std::string Wheels(const std::string& line) {
    // Cuts from "wheels " to the next " | ". When no separator follows, the length computed from
    // npos is still huge, and substr stops at the end of the line.
    const auto start = line.find("wheels ");
    return start == std::string::npos ? "" : line.substr(start, line.find(" | ", start) - start);
}

TEST(SimHeadless, DecodesWhatTheRobotLinkSends) {
    PortsDir dir;
    auto sim = StartSim(dir, 9);
    CRobotLink link;
    ASSERT_EQ(link.Connect(9), LINK_OK);
    // Connecting alone puts three stop bytes on the line. They must be read off here, or the table
    // below would be compared against the wrong lines.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Head(NextLine(*sim)), "BC  stop");
    }

    // Five commands give nine lines: each move or turn sends one pair for each wheel, and STOP
    // sends a single byte.
    for (int command : {MOVE_FORWARD, TURN_LEFT, TURN_RIGHT, MOVE_BACKWARD, STOP}) {
        ASSERT_EQ(link.SendCommand(command), LINK_OK);
    }
    // The wheels column is the state after each pair, not the content of the pair. After C5 1F the
    // left wheel still shows the 63 of the forward move, and only the following C1 00 brings it to
    // 0.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"C1 3F  left wheel forward 63", "wheels L=+63 R=+0"},
        {"C5 3F  right wheel forward 63", "wheels L=+63 R=+63"},
        {"C5 1F  right wheel forward 31", "wheels L=+63 R=+31"},
        {"C1 00  left wheel forward 0", "wheels L=+0 R=+31"},
        {"C1 1F  left wheel forward 31", "wheels L=+31 R=+31"},
        {"C5 00  right wheel forward 0", "wheels L=+31 R=+0"},
        {"C2 3F  left wheel backward 63", "wheels L=-63 R=+0"},
        {"C6 3F  right wheel backward 63", "wheels L=-63 R=-63"},
        {"BC  stop", "wheels L=+0 R=+0"},
    };
    for (const auto& [head, wheels] : expected) {
        const std::string line = NextLine(*sim);
        EXPECT_EQ(Head(line), head) << line;
        EXPECT_EQ(Wheels(line), wheels) << line;
    }

    // The end line is written during shutdown, and Wait collects the remaining output, so NextLine
    // can still return it after the process has gone.
    sim->Signal(SIGTERM);
    EXPECT_EQ(sim->Wait(), 0) << sim->Errors();
    const std::string end = NextLine(*sim);
    // rfind with position 0 tests for a prefix, which leaves the pose after it open. The totals
    // are 3 stops on connecting, 8 pairs of 2 bytes and 1 final stop: 3 + 16 + 1 = 20 bytes and 3
    // + 8 + 1 = 12 commands.
    EXPECT_EQ(end.rfind("end | bytes=20 commands=12 unknown=0 | pose ", 0), 0u) << end;
}

class SimExitSignal : public ::testing::TestWithParam<int> {};

TEST_P(SimExitSignal, RemovesItsEntryAndShowsUnknownBytes) {
    PortsDir dir;
    auto sim = StartSim(dir, 12);
    // The pair C1 20 is split over two separate opens and writes, so the simulator has to keep the
    // waiting command between them. 0x20 then completes it as 32, while 7F and EE around it are
    // counted as unknown.
    WriteToPort(EntryPath(dir, 12), {0x7F, 0xC1});
    WriteToPort(EntryPath(dir, 12), {0x20, 0xEE});
    EXPECT_EQ(NextLine(*sim), "?? 7F  unknown: value byte without a command | unknown=1");
    EXPECT_EQ(Head(NextLine(*sim)), "C1 20  left wheel forward 32");
    EXPECT_EQ(NextLine(*sim), "?? EE  unknown: not a command | unknown=2");

    sim->Signal(GetParam());
    EXPECT_EQ(sim->Wait(), 0) << sim->Errors();
    EXPECT_EQ(NextLine(*sim).rfind("end | bytes=4 commands=1 unknown=2 | ", 0), 0u);
    // symlink_status looks at the link itself. Plain exists would follow it and report a dangling
    // link as absent, hiding an entry that was left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(EntryPath(dir, 12))));
    EXPECT_FALSE(fs::exists(dir.path() + "/.COM12.owner"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimExitSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             // sigabbrev_np returns the name without its prefix, such as "INT", so
                             // the test is named SIGINT.
                             return "SIG" + std::string(sigabbrev_np(info.param));
                         });

TEST(SimHeadless, RefusesAnEntryItDidNotMake) {
    PortsDir dir;
    // The test makes this entry itself, so the simulator has to exit with 1 and leave the link
    // pointing at /dev/null.
    dir.Map(5, "/dev/null");
    SimProcess sim(kSim, {"--headless", "--port", "5"});
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.Errors().find("not made by tavi-robot-sim"), std::string::npos) << sim.Errors();
    EXPECT_EQ(fs::read_symlink(EntryPath(dir, 5)), "/dev/null");
}

TEST(SimHeadless, RefusesThePortOfARunningSimulator) {
    PortsDir dir;
    auto first = StartSim(dir, 6);
    // Read before the second start, so the check below can tell an untouched entry from one that
    // was removed and published again.
    const fs::path target = fs::read_symlink(EntryPath(dir, 6));

    SimProcess second(kSim, {"--headless", "--port", "6"});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Errors().find("running simulator"), std::string::npos) << second.Errors();
    EXPECT_EQ(fs::read_symlink(EntryPath(dir, 6)), target);
    // An unchanged link is not enough: the byte must also still reach the first simulator.
    WriteToPort(EntryPath(dir, 6), {0xBC});
    EXPECT_EQ(Head(NextLine(*first)), "BC  stop");
}

TEST(SimHeadless, ReplacesTheStaleEntryOfAKilledRun) {
    PortsDir dir;
    {
        auto killed = StartSim(dir, 7);
        // SIGKILL cannot be caught, so the process gets no chance to remove its entry.
        killed->Signal(SIGKILL);
        // Wait reports a death by signal as 128 plus its number, here 128 + 9 = 137.
        EXPECT_EQ(killed->Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(EntryPath(dir, 7))));

    SimProcess next(kSim, {"--headless", "--port", "7"});
    std::string errors;
    // WaitForPath would return at once on the stale entry, so readiness is read from standard
    // error instead: up to 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && errors.find("listens on COM7") == std::string::npos; ++i) {
        usleep(10'000);
        errors = next.Errors();
    }
    EXPECT_NE(errors.find("replaced a stale COM7"), std::string::npos) << errors;
    WriteToPort(EntryPath(dir, 7), {0xBC});
    EXPECT_EQ(Head(NextLine(next)), "BC  stop");
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a literal
    // does. The old value is copied, since setenv may invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_had) {
            ::setenv(m_name, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::string m_old;
    // Tells a variable that was unset from one that was set to an empty string, so the destructor
    // knows whether to restore or to unset.
    bool m_had = false;
};

TEST(SimWindowless, ADisplayThatDoesNotAnswerEndsItClearlyWithNothingPublished) {
    PortsDir dir;
    // Both variables must be set before the SimProcess is built, because the child receives its
    // environment at that moment.
    ScopedEnv display("DISPLAY", ":65000");
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    SimProcess sim(kSim, {"--port", "6"});
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.Errors().find("tavi-robot-sim: cannot open a window"), std::string::npos)
        << sim.Errors();
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no entry and no owner file is left behind";
}

TEST(SimHeadless, HelpAndBadArguments) {
    SimProcess help(kSim, {"--help"});
    std::string all;
    // ReadLine returns false once the output has ended, which ends the loop. Reading before Wait
    // also keeps a long help text from blocking the child on a full pipe.
    for (std::string line; help.ReadLine(line);) {
        all += line + "\n";
    }
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(all.find("--port N"), std::string::npos) << all;
    EXPECT_NE(all.find("Select COM Port"), std::string::npos) << all;

    EXPECT_NE(all.find("Esc or Ctrl+Q"), std::string::npos) << all;

    // The option comes last, so no value follows it. Bad arguments exit with 2, unlike the 1 of a
    // refused port or a missing display.
    SimProcess noGeometry(kSim, {"--headless", "-qwindowgeometry"});
    EXPECT_EQ(noGeometry.Wait(), 2);
    EXPECT_NE(noGeometry.Errors().find("-qwindowgeometry needs a geometry"), std::string::npos);

    // 0 and 256 lie just outside the range 1 to 255, "x" has no digits, and "7z" starts with a
    // valid number but has text after it.
    for (const char* bad : {"0", "256", "x", "7z"}) {
        SimProcess sim(kSim, {"--headless", "--port", bad});
        EXPECT_EQ(sim.Wait(), 2) << bad;
        EXPECT_NE(sim.Errors().find("--port needs a number from 1 to 255"), std::string::npos);
    }
}

}  // namespace
