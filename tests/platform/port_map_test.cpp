// Port names and the devices they map to.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "case_name.h"
#include "comms.h"
#include "platform/comm_api.h"
#include "pty_port.h"
#include "unprivileged.h"

using namespace commapi;

namespace {

HANDLE OpenName(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The buffer is filled with 'x' first, so a terminator found afterwards must have been stored by
// the call. The returned length counts both terminators: "/dev/abc" has 8 characters and gives 10.
// A result of 0 becomes nullopt, with the last error left for the caller to check.
std::optional<std::string> Query(const char* name) {
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    const DWORD stored = QueryDosDeviceA(name, buffer, sizeof buffer);
    if (stored == 0) {
        return std::nullopt;
    }
    const std::string path(buffer);
    EXPECT_EQ(stored, path.size() + 2);
    EXPECT_EQ(buffer[path.size() + 1], '\0') << "second terminator";
    return path;
}

// Sets or clears one environment variable for the life of the object.
class EnvVar {
public:
    // A null value clears the variable while "" sets it to an empty string, and the tests need
    // both. The old value is copied before the change, because setenv may invalidate the pointer
    // that getenv returned.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) {
            m_old = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Objects for the same variable may nest: they are destroyed in reverse order, so each puts
    // back what it found. A variable that was not set is removed again, not left empty.
    ~EnvVar() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

class AcceptedName : public ::testing::TestWithParam<const char*> {};

TEST_P(AcceptedName, OpensThePortItNames) {
    PortsDir dir;
    PtyPort port5(dir, 5);
    PtyPort port123(dir, 123);
    PtyPort port255(dir, 255);
    HANDLE handle = OpenName(GetParam());
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    EXPECT_TRUE(CloseHandle(handle));
}

INSTANTIATE_TEST_SUITE_P(Names, AcceptedName,
                         ::testing::Values("COM5", "\\\\.\\COM5", "COM123", "COM255",
                                           "\\\\.\\COM255"),
                         [](const auto& info) { return case_name::Text(info.param); });

class RejectedName : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectedName, FailsAsFileNotFound) {
    // COM1 and COM10 exist here, so that a near miss such as COM01, com1 or COM010 has a real port
    // it would open if the name were read too loosely.
    PortsDir dir;
    PtyPort port1(dir, 1);
    PtyPort port10(dir, 10);
    // Clears the error first, so that one left by an earlier call cannot satisfy the check below.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenName(GetParam()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(GetParam()), std::nullopt);
}

// Once the escapes are resolved, two of these differ from the accepted prefix by a single
// backslash: one has an extra one before COM1, the other lacks one at the start. COM256 is one
// past the highest number.
INSTANTIATE_TEST_SUITE_P(Names, RejectedName,
                         ::testing::Values("", "COM", "COM0", "COM01", "COM010", "COM256",
                                           "COM1000", "COM1:", "COM1 ", " COM1", "COM1x", "com1",
                                           "Com10", "COM-1", "COM+1", "\\\\.\\COM0", "\\\\.\\COM01",
                                           "\\\\?\\COM1", "\\\\.\\\\COM1", "\\.\\COM1", "LPT1",
                                           "/dev/ttyS0", "/dev/ptmx", "./COM1", "COM1/"),
                         [](const auto& info) { return case_name::Text(info.param); });

TEST(PortName, NullNameFails) {
    EXPECT_EQ(OpenName(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The slave path belongs to a live terminal that a plain file open could reach. Refusing it shows
// that the name is looked up as a port and not handed on to the file system.
TEST(PortName, DevicePathIsNeverOpenedAsAFile) {
    PortsDir dir;
    PtyPort port(dir, 2);
    EXPECT_EQ(OpenName(port.slavePath().c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(PortName, QueryNeedsThePlainName) {
    PortsDir dir;
    PtyPort port(dir, 2);
    EXPECT_EQ(Query("COM2"), port.slavePath());
    // CreateFileA takes this prefixed form, but the query does not.
    EXPECT_EQ(Query("\\\\.\\COM2"), std::nullopt);
}

struct TableCase {
    const char* name;
    const char* device;  // nullptr: unmapped
};

class BuiltInTable : public ::testing::TestWithParam<TableCase> {};

// The built-in table answers behind the default directory only; no device is opened here.
TEST_P(BuiltInTable, MapsWhenTheDefaultDirectoryHasNoEntry) {
    PortsDir scratch;
    // The order counts: scratch puts its own folder in COMMS_PORTS_DIR, so the variable is cleared
    // after that. XDG_CONFIG_HOME then leads to a folder without comms/ports in it, which leaves
    // the table to answer.
    EnvVar noExplicit("COMMS_PORTS_DIR", nullptr);
    EnvVar config("XDG_CONFIG_HOME", scratch.path().c_str());
    const TableCase& c = GetParam();
    if (c.device) {
        EXPECT_EQ(Query(c.name), std::string(c.device));
    } else {
        EXPECT_EQ(Query(c.name), std::nullopt);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(OpenName(c.name), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
}

// Each family of devices covers 32 ports and counts from 0, and the cases sit on both ends: COM64
// is ttyUSB31 (64 - 33) and COM96 is ttyACM31 (96 - 65). COM97 is the first number past the table.
INSTANTIATE_TEST_SUITE_P(
    Ports, BuiltInTable,
    ::testing::Values(TableCase{"COM1", "/dev/ttyS0"}, TableCase{"COM32", "/dev/ttyS31"},
                      TableCase{"COM33", "/dev/ttyUSB0"}, TableCase{"COM64", "/dev/ttyUSB31"},
                      TableCase{"COM65", "/dev/ttyACM0"}, TableCase{"COM96", "/dev/ttyACM31"},
                      TableCase{"COM97", nullptr}, TableCase{"COM255", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory given in COMMS_PORTS_DIR is the whole map: empty, it means no ports at all.
TEST(PortDirectory, ExplicitDirectoryIsTheWholeMap) {
    PortsDir dir;
    // One name from each family of the built-in table, so an answer for any of them would show the
    // table leaking through.
    for (const char* name : {"COM1", "COM33", "COM96"}) {
        EXPECT_EQ(Query(name), std::nullopt) << name;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    int ports[8];
    EXPECT_EQ(CComms::ListCommPorts(ports, 8), 0);
}

// A port directory that exists but cannot be searched refuses every name instead of letting
// the built-in table open some other device. A file where the directory should be is refused
// the same way.
TEST(PortDirectory, UnsearchableDirectoryRefusesEveryPort) {
    namespace fs = std::filesystem;
    PortsDir scratch;
    PtyPort pty(scratch, 1);  // COM1, mapped in the explicit directory
    EnvVar noExplicit("COMMS_PORTS_DIR", nullptr);
    const fs::path ports = fs::path(scratch.path()) / "comms/ports";
    fs::create_directories(ports);
    fs::create_symlink(pty.slavePath(), ports / "COM1");
    EnvVar config("XDG_CONFIG_HOME", scratch.path().c_str());
    // With the outer folder and the device opened up, the 0700 on the ports folder is the one
    // obstacle left, and the refusal must come from it.
    OpenToEveryone(scratch.path());
    OpenToEveryone(pty.slavePath());
    ASSERT_EQ(chmod(ports.c_str(), 0700), 0);  // root's alone
    // Root passes directory permissions, so the checks have to run as an unprivileged user. The
    // number returned tells which of them failed.
    const int result = RunAsNobody([] {
        // The error must be "path not found": "file not found" would mean that the map was read
        // and has no such port.
        if (Query("COM1") || GetLastError() != ERROR_PATH_NOT_FOUND) {
            return 1;
        }
        if (OpenName("COM1") != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PATH_NOT_FOUND) {
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: the name was mapped; 2: the open was not refused as it should be";

    // The variable may name the file before it exists, as only text is stored. The lookup of
    // comms/ports beneath it then runs into a regular file.
    EnvVar fileAsDirectory("XDG_CONFIG_HOME", (fs::path(scratch.path()) / "file").c_str());
    { std::ofstream(fs::path(scratch.path()) / "file") << "not a folder"; }
    EXPECT_EQ(Query("COM1"), std::nullopt);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// By the built-in table COM1 would be /dev/ttyS0, COM40 would be /dev/ttyUSB7 (40 - 33) and COM200
// would have no device.
TEST(PortDirectory, EntryWinsOverTheTable) {
    PortsDir dir;
    dir.Map(1, "/dev/null");
    EXPECT_EQ(Query("COM1"), "/dev/null");
    dir.Map(40, "/dev/ttyS5");
    EXPECT_EQ(Query("COM40"), "/dev/ttyS5");
    dir.Map(200, "/dev/ttyS6");
    EXPECT_EQ(Query("COM200"), "/dev/ttyS6");
}

TEST(PortDirectory, DanglingEntryMeansMissingWithoutFallingBack) {
    PortsDir dir;
    PtyPort pty(dir, 3);
    dir.Map(33, pty.slavePath());
    dir.Map(1, dir.path() + "/no-such-device");
    // The query reports where the link points without looking for the target, so it succeeds where
    // the open below fails.
    EXPECT_EQ(Query("COM1"), dir.path() + "/no-such-device");
    EXPECT_EQ(OpenName("COM1"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(PortDirectory, RelativeLinkIsShownAgainstTheDirectory) {
    PortsDir dir;
    dir.Map(9, "dev-9");
    EXPECT_EQ(Query("COM9"), dir.path() + "/dev-9");
}

TEST(PortDirectory, FallsBackToTheConfigurationHome) {
    namespace fs = std::filesystem;
    PortsDir scratch;  // a temporary folder, and COMMS_PORTS_DIR restored afterwards
    EnvVar noExplicit("COMMS_PORTS_DIR", nullptr);
    const fs::path xdg = fs::path(scratch.path()) / "xdg";
    const fs::path home = fs::path(scratch.path()) / "home";
    fs::create_directories(xdg / "comms/ports");
    fs::create_directories(home / ".config/comms/ports");
    fs::create_symlink("/dev/xdg-port", xdg / "comms/ports/COM4");
    fs::create_symlink("/dev/home-port", home / ".config/comms/ports/COM4");

    // HOME stays set in every block below, so the first one shows that XDG_CONFIG_HOME is
    // preferred to it.
    EnvVar homeVar("HOME", home.c_str());
    {
        EnvVar xdgVar("XDG_CONFIG_HOME", xdg.c_str());
        EXPECT_EQ(Query("COM4"), "/dev/xdg-port");
    }
    {
        // An empty XDG_CONFIG_HOME counts as unset and does not yield a path that starts at the
        // root.
        EnvVar xdgVar("XDG_CONFIG_HOME", "");
        EXPECT_EQ(Query("COM4"), "/dev/home-port");
    }
    {
        EnvVar xdgVar("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(Query("COM4"), "/dev/home-port");
        // COMMS_PORTS_DIR names the ports folder itself, with no comms/ports added, and it wins
        // over HOME.
        EnvVar explicitDir("COMMS_PORTS_DIR", (xdg / "comms/ports").c_str());
        EXPECT_EQ(Query("COM4"), "/dev/xdg-port");
    }
}

TEST(PortsDirectory, NamesTheDirectoryInForce) {
    PortsDir dir;
    char buffer[4096];
    // This length leaves the terminator out, unlike the one from QueryDosDeviceA, which counts
    // both of its own.
    const DWORD length = GetPortsDirectoryA(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, length), dir.path());
    EXPECT_EQ(GetPortsDirectoryA(buffer, length), 0u);  // no room for the terminator
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(QueryDosDevice, TooSmallBufferStoresNothing) {
    PortsDir dir;
    dir.Map(1, "/dev/abc");
    char buffer[9];  // "/dev/abc" needs 10 with both terminators
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(QueryDosDeviceA("COM1", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // 8 characters and 2 terminators fill the buffer exactly, and an exact fit is enough.
    char exact[10];
    EXPECT_EQ(QueryDosDeviceA("COM1", exact, sizeof exact), 10u);
    EXPECT_STREQ(exact, "/dev/abc");
}

}  // namespace
