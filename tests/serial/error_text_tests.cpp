// Result codes and failed opens in words: each reason a port name can fail for gets its own
// text, built from what really stands in a private port directory.

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comms.h"
#include "comms_error.h"
#include "pty_port.h"
#include "unprivileged.h"

namespace {

using namespace commapi;

// Makes opening COM7 fail in different ways and checks that the last error, the queried reason and
// the text of CommsErrorText agree on the cause. An open test first arranges an entry in a
// PortsDir, then lets FailedOpen() try the port, and finally has Lacks() look for the expected
// words. Cases about permissions run their open as an unprivileged user, because file modes do not
// stop root. The last tests need no failed open: they pass result codes and error numbers straight
// to the text functions.
constexpr int kPort = 7;
const std::string kName = "COM7";

// Gives an empty string when every part occurs; otherwise the whole text followed by one line per
// missing part. Comparing the result with "" therefore prints both the actual wording and what it
// lacks.
std::string Lacks(const std::string& text, const std::vector<std::string>& parts) {
    std::string missing;
    for (const std::string& part : parts) {
        if (text.find(part) == std::string::npos) {
            missing += "\n  lacks: " + part;
        }
    }
    return missing.empty() ? std::string() : text + missing;
}

// Opens the port as a program would, and returns the last error the failure left.
DWORD FailedOpen() {
    CComms port;
    // SetCommPort takes a plain char*, to which a string literal does not convert, hence the
    // array.
    char mode[] = "COM7: baud=9600 parity=N data=8 stop=1";
    // Cleared first, so an error left by an earlier call cannot pass for the one this open sets.
    SetLastError(ERROR_SUCCESS);
    const int result = port.SetCommPort(mode);
    // Fetched straight after the call, before the destructor of port or any other call can replace
    // it.
    const DWORD error = GetLastError();
    // An open that succeeds, or that fails with a code other than CERR_OPEN, comes back as
    // ERROR_SUCCESS. The callers all expect a real error, so either outcome fails their check.
    return result == CERR_OPEN ? error : ERROR_SUCCESS;
}

// What a case needs around it while the open fails.
struct Scene {
    // Borrowed from the test body, which has to keep the directory alive for as long as the scene
    // is used.
    PortsDir& dir;
    std::string scratch;  // a folder of the test's own, beside the port directory
};

// arrange is a function and not a ready list of words because the paths it names exist only once
// the fixture and the PortsDir have been set up.
struct OpenCase {
    const char* name;
    std::function<std::vector<std::string>(Scene&)> arrange;  // returns the words to expect
    DWORD reason;
    DWORD error;  // what GetLastError() gives after the open, as it always has
};

class FailedOpenTest : public ::testing::TestWithParam<OpenCase> {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/comms-error-XXXXXX";
        // A failure here skips the test body, but TearDown still runs; m_scratch is then empty and
        // the rm command removes nothing.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_scratch = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + m_scratch + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string m_scratch;
};

TEST_P(FailedOpenTest, NamesTheReasonThePortAndItsDevice) {
    PortsDir dir;
    Scene scene{dir, m_scratch};
    // Has to come before the open: it puts the entry in place and only then knows which paths the
    // text must mention.
    const std::vector<std::string> words = GetParam().arrange(scene);

    const DWORD error = FailedOpen();
    EXPECT_EQ(error, GetParam().error);
    COMMPORTREASON reason{};
    // This query is a call of its own after the failed open, so the entry must still stand as it
    // did. Its error field is held to the same value as the last error, which keeps the two
    // answers in step.
    ASSERT_TRUE(QueryCommPortReasonA(kName.c_str(), &reason));
    EXPECT_EQ(reason.reason, GetParam().reason);
    EXPECT_EQ(reason.error, GetParam().error);

    const std::string text = CommsErrorText(CERR_OPEN, error, kName.c_str());
    EXPECT_EQ(Lacks(text, words), "");
}

std::vector<std::string> Folder(Scene& scene) {
    const std::string path = scene.scratch + "/folder";
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    scene.dir.Map(kPort, path);
    // Both ends of the mapping are expected in the text: the folder it leads to and the COM7 entry
    // in the port directory.
    return {kName, path, "a folder", "not a serial port", scene.dir.path() + "/" + kName};
}

std::vector<std::string> RegularFile(Scene& scene) {
    const std::string path = scene.scratch + "/capture.log";
    // An empty file is enough, since the case turns on the kind of entry and not on its content.
    std::FILE* file = std::fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    if (file) {
        std::fclose(file);
    }
    scene.dir.Map(kPort, path);
    return {kName, path, "a regular file", "not a serial port"};
}

// Five of the six cases share ERROR_FILE_NOT_FOUND, so the error number cannot tell them apart;
// only the reason and the words can. The sixth spoils the directory itself and gives
// ERROR_PATH_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(
    Entries, FailedOpenTest,
    ::testing::Values(
        OpenCase{"unmapped",
                 [](Scene& scene) -> std::vector<std::string> {
                     return {kName, "not mapped to any device", scene.dir.path() + "/" + kName};
                 },
                 COMM_PORT_UNMAPPED, ERROR_FILE_NOT_FOUND},
        OpenCase{"dangling_link",
                 [](Scene& scene) -> std::vector<std::string> {
                     // This path is never created, which is what leaves the link dangling.
                     const std::string target = scene.scratch + "/unplugged-tty";
                     scene.dir.Map(kPort, target);
                     return {kName, "symbolic link", target, "does not exist",
                             scene.dir.path() + "/" + kName};
                 },
                 COMM_PORT_DANGLING_LINK, ERROR_FILE_NOT_FOUND},
        OpenCase{"folder", Folder, COMM_PORT_FOLDER, ERROR_FILE_NOT_FOUND},
        OpenCase{"regular_file", RegularFile, COMM_PORT_REGULAR_FILE, ERROR_FILE_NOT_FOUND},
        OpenCase{"not_a_tty",
                 [](Scene& scene) -> std::vector<std::string> {
                     // /dev/null is a character device, so it is neither a folder nor a regular
                     // file, yet it is no terminal either.
                     scene.dir.Map(kPort, "/dev/null");
                     return {kName, "/dev/null", "not a terminal", "not a serial port"};
                 },
                 COMM_PORT_NOT_TTY, ERROR_FILE_NOT_FOUND},
        OpenCase{"directory_is_a_file",
                 [](Scene& scene) -> std::vector<std::string> {
                     // The port directory's place is taken by a file: no name resolves.
                     const std::string path = scene.scratch + "/ports";
                     std::FILE* file = std::fopen(path.c_str(), "w");
                     EXPECT_NE(file, nullptr);
                     if (file) {
                         std::fclose(file);
                     }
                     // The final 1 overwrites a value that is already set. From here on names are
                     // looked up under the file's path, so the expected words name that path and
                     // not scene.dir.path().
                     setenv("COMMS_PORTS_DIR", path.c_str(), 1);
                     return {kName, path, "not a directory"};
                 },
                 COMM_PORT_DIR_UNSEARCHABLE, ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailedOpenText, AWorkingPortHasNothingInTheWay) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    COMMPORTREASON reason{};
    ASSERT_TRUE(QueryCommPortReasonA(kName.c_str(), &reason));
    EXPECT_EQ(reason.reason, COMM_PORT_OPENS);
    EXPECT_EQ(reason.error, ERROR_SUCCESS);
    // device is where the entry leads, here the slave side of the pseudo-terminal, while entry is
    // the COM7 name inside the port directory.
    EXPECT_EQ(std::string(reason.device), pty.slavePath());
    EXPECT_EQ(std::string(reason.entry), dir.path() + "/" + kName);
}

TEST(FailedOpenText, APortHeldByAnotherObjectOfThisProgramSaysSo) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    CComms holder;
    char mode[] = "COM7: baud=9600 parity=N data=8 stop=1";
    // The holder keeps the port open until the test ends, so the open inside FailedOpen() is the
    // second one in the same process. That is why the text must give this process's own id.
    ASSERT_EQ(holder.SetCommPort(mode), CERR_NONE);

    const DWORD error = FailedOpen();
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
    const std::string text = CommsErrorText(CERR_OPEN, error, kName.c_str());
    EXPECT_EQ(Lacks(text, {kName, pty.slavePath(), "this program holds it",
                           "process " + std::to_string(getpid())}),
              "");
}

// A child process that holds the port's lock under a name of its own until the test ends.
class HolderProcess {
public:
    // Forks a child and returns only when its lock attempt is settled. Over the ready pipe the
    // child sends one byte, 1 for locked and 0 for not; the release pipe carries no data, and
    // closing it tells the child to end. If a pipe cannot be made, no child is started and
    // holding() stays false, so callers must check it first.
    explicit HolderProcess(const std::string& device) {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            // The child must drop its own copy of the writing end. While any copy is open, its
            // read below never sees end of file, and the destructor would wait for ever.
            close(release[1]);
            // The kernel keeps at most 15 characters of this name; these 11 fit, so the test can
            // look for the full name in the text.
            prctl(PR_SET_NAME, "tavi-holder", 0, 0, 0);
            // O_NOCTTY keeps the device from becoming the child's controlling terminal.
            const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
            // LOCK_NB makes a lock that is already taken fail at once. Waiting for it would also
            // block the parent, which is reading for the answer. The lock lasts as long as fd
            // stays open, so the child does not close it.
            const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            if (write(ready[1], &ok, 1) != 1) {
                _exit(1);
            }
            char byte;
            // Nothing is ever written to this pipe: read blocks until the parent closes its end,
            // then returns 0 and ends the loop.
            while (read(release[0], &byte, 1) > 0) {
            }
            // _exit skips the destructors and exit handlers the child inherited by the fork, so it
            // cannot clean up objects that belong to the parent's test.
            _exit(0);
        }
        // With the parent's writing end closed, a child that dies before answering gives end of
        // file instead of a read that never returns. After a failed fork the same read returns 0
        // as well, and m_holding stays false.
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char ok = 0;
        m_holding = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    // The order is essential: closing the pipe lets the child leave its loop, and only then can
    // waitpid return. Waiting also ensures that the lock is gone before the test goes on.
    ~HolderProcess() {
        if (m_release >= 0) {
            close(m_release);
        }
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    bool holding() const { return m_holding; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_holding = false;
};

TEST(FailedOpenText, APortHeldByAnotherProgramNamesIt) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    // Declared after pty, so it is destroyed first and the child has let go of the device before
    // the pseudo-terminal is taken down.
    HolderProcess holder(pty.slavePath());
    ASSERT_TRUE(holder.holding());

    const DWORD error = FailedOpen();
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
    COMMPORTREASON reason{};
    ASSERT_TRUE(QueryCommPortReasonA(kName.c_str(), &reason));
    EXPECT_EQ(reason.reason, COMM_PORT_HELD);
    EXPECT_EQ(reason.holderId, static_cast<DWORD>(holder.pid()));
    const std::string text = CommsErrorText(CERR_OPEN, error, kName.c_str());
    EXPECT_EQ(Lacks(text, {kName, pty.slavePath(), "another program", "tavi-holder",
                           "process " + std::to_string(holder.pid())}),
              "");
}

// Runs body as a user that file permissions stop; its result, or -1 when that cannot be had.
int RunUnprivileged(const std::function<int()>& body) {
    // Root passes permission checks regardless of the mode bits, so only then is a switch of user
    // needed.
    return geteuid() == 0 ? RunAsNobody(body) : body();
}

TEST(FailedOpenText, AnUnsearchablePortDirectorySaysSo) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    // Mode 0600 lacks the search bit, so names inside cannot be resolved. This has to follow the
    // mapping of the port, which needs a usable directory.
    ASSERT_EQ(chmod(dir.path().c_str(), 0600), 0);
    std::string text;
    const int result = RunUnprivileged([&] {
        const DWORD error = FailedOpen();
        const std::string said = CommsErrorText(CERR_OPEN, error, kName.c_str());
        // The body can hand back only an int, so the wording goes to stderr, where it can be read
        // if the check fails.
        std::fprintf(stderr, "%s\n", said.c_str());
        return error == ERROR_PATH_NOT_FOUND &&
                       Lacks(said, {kName, dir.path(), "cannot be searched", "chmod"}).empty()
                   ? 0
                   : 1;
    });
    // Restored before the skip and the check below, so the directory is searchable again whichever
    // way the test ends.
    chmod(dir.path().c_str(), 0700);
    if (result < 0) {
        GTEST_SKIP() << "no unprivileged user to run as";
    }
    EXPECT_EQ(result, 0);
}

// A device this user may not open: the advice depends on whether a group grants access.
struct AccessCase {
    const char* name;
    mode_t mode;
    std::vector<std::string> words;
};

class RefusedDeviceTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(RefusedDeviceTest, GivesTheCureForAccess) {
    const group* dialout = getgrnam("dialout");
    // Only root can give the device to an arbitrary group, and that group must exist on the
    // system.
    if (geteuid() != 0 || dialout == nullptr) {
        GTEST_SKIP() << "needs root to give the device to the group dialout";
    }
    PortsDir dir;
    PtyPort pty(dir, kPort);
    // The directory must not be what stops the other user: an unsearchable one leads to
    // ERROR_PATH_NOT_FOUND, as in the test above, and not to the ERROR_ACCESS_DENIED expected
    // here.
    OpenToEveryone(dir.path());
    ASSERT_EQ(chown(pty.slavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(pty.slavePath().c_str(), GetParam().mode), 0);
    std::vector<std::string> words = GetParam().words;
    words.insert(words.end(), {kName, pty.slavePath(), "not allowed"});
    const int result = RunAsNobody([&] {
        const DWORD error = FailedOpen();
        const std::string said = CommsErrorText(CERR_OPEN, error, kName.c_str());
        const std::string missing = Lacks(said, words);
        std::fprintf(stderr, "%s\n", missing.empty() ? said.c_str() : missing.c_str());
        return error == ERROR_ACCESS_DENIED && missing.empty() ? 0 : 1;
    });
    if (result < 0) {
        GTEST_SKIP() << "no unprivileged user to run as";
    }
    EXPECT_EQ(result, 0);
}

// With 0660 the group may read and write, so joining dialout is the cure. With 0600 only the
// owner, root, has access; joining would not help, and the text must point to an administrator.
INSTANTIATE_TEST_SUITE_P(
    Modes, RefusedDeviceTest,
    ::testing::Values(AccessCase{"group_grants_it",
                                 0660,
                                 {"\"dialout\"", "sudo usermod -aG dialout $USER",
                                  "log out and in"}},
                      AccessCase{"closed_to_the_group", 0600, {"administrator"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailedOpenText, AnErrorThatTheLookContradictsIsToldAsReported) {
    // The port was held when the open failed and is gone by the time the text is made.
    PortsDir dir;
    dir.Map(kPort, "/nonexistent/robot-tty");
    // A look at the port now finds a dangling link, which goes with ERROR_FILE_NOT_FOUND. That
    // does not match the sharing violation passed in, so the text has to follow the passed error
    // and leave the link out.
    const std::string text = CommsErrorText(CERR_OPEN, ERROR_SHARING_VIOLATION, kName.c_str());
    EXPECT_EQ(Lacks(text, {kName, "/nonexistent/robot-tty", "another program", "error 32"}), "");
    EXPECT_EQ(text.find("symbolic link"), std::string::npos) << text;
}

TEST(FailedOpenText, TheLastErrorIsLeftAsItWas) {
    PortsDir dir;
    // Differs from the error passed to CommsErrorText, so the check notices if that argument or
    // some inner call ends up as the last error.
    SetLastError(ERROR_GEN_FAILURE);
    CommsErrorText(CERR_OPEN, ERROR_FILE_NOT_FOUND, kName.c_str());
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

struct NamedResult {
    int result;
    const char* name;
};

// Serves both as the list of test parameters and as the set each text is compared with. A new
// result code needs a row here to be covered.
const NamedResult kResults[] = {
    {CERR_NONE, "CERR_NONE"},
    {CERR_OPEN, "CERR_OPEN"},
    {CERR_GET_STATE, "CERR_GET_STATE"},
    {CERR_SET_STATE, "CERR_SET_STATE"},
    {CERR_TIMEOUTS, "CERR_TIMEOUTS"},
    {CERR_WRITE, "CERR_WRITE"},
    {CERR_WRITE_NONE, "CERR_WRITE_NONE"},
    {CERR_WRITE_PARTIAL, "CERR_WRITE_PARTIAL"},
    {CERR_PURGE, "CERR_PURGE"},
    {CERR_READ, "CERR_READ"},
    {CERR_READ_NONE, "CERR_READ_NONE"},
    {CERR_READ_PARTIAL, "CERR_READ_PARTIAL"},
    {CERR_SET_RTS, "CERR_SET_RTS"},
    {CERR_CLEAR_RTS, "CERR_CLEAR_RTS"},
    {CERR_SET_DTR, "CERR_SET_DTR"},
    {CERR_CLEAR_DTR, "CERR_CLEAR_DTR"},
    {CERR_MODEM_STATUS, "CERR_MODEM_STATUS"},
    {CERR_CLEAR_ERROR, "CERR_CLEAR_ERROR"},
    {CERR_ALREADY_OPEN, "CERR_ALREADY_OPEN"},
    {CERR_READ_EVENT, "CERR_READ_EVENT"},
    {CERR_WRITE_EVENT, "CERR_WRITE_EVENT"},
    {CERR_NOT_OPEN, "CERR_NOT_OPEN"},
    {CERR_OPEN_PURGE, "CERR_OPEN_PURGE"},
    {CERR_THREAD, "CERR_THREAD"},
    {CERR_NO_DATA, "CERR_NO_DATA"},
    {CERR_BAD_PARITY, "CERR_BAD_PARITY"},
    {CERR_BAD_STOP_BITS, "CERR_BAD_STOP_BITS"},
    {CERR_NO_BUFFER, "CERR_NO_BUFFER"},
    {CERR_BUFFER_SIZE, "CERR_BUFFER_SIZE"},
    {CERR_SET_BREAK, "CERR_SET_BREAK"},
    {CERR_CLEAR_BREAK, "CERR_CLEAR_BREAK"},
    {CERR_FLOW_CONTROL, "CERR_FLOW_CONTROL"},
};

class ResultWordsTest : public ::testing::TestWithParam<NamedResult> {};

TEST_P(ResultWordsTest, HasItsNameAndASentenceOfItsOwn) {
    EXPECT_STREQ(CommsResultName(GetParam().result), GetParam().name);
    const std::string text = CommsErrorText(GetParam().result);
    EXPECT_FALSE(text.empty());
    // Compares with all the other rows, so two codes that share one sentence fail under both
    // names.
    for (const NamedResult& other : kResults) {
        if (other.result != GetParam().result) {
            EXPECT_NE(text, CommsErrorText(other.result)) << other.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ResultWordsTest, ::testing::ValuesIn(kResults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultWords, AnUnknownCodeSaysSoWithItsNumber) {
    for (const int code : {-1, 2, 1000, 1005, 1065, 1068, 1073, 0x7fffffff}) {
        EXPECT_EQ(CommsResultName(code), nullptr) << code;
        const std::string text = CommsErrorText(code, 0, "COM1");
        // Leaving out the first letter accepts the word with a capital or a small one.
        EXPECT_NE(text.find("nknown"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(code)), std::string::npos) << text;
    }
}

TEST(ResultWords, ThePlatformErrorSaysWhyWithItsNumber) {
    // The 22 is the number of ERROR_BAD_COMMAND. The second case uses a number for which only the
    // general wording "system error 4242" is expected.
    EXPECT_EQ(Lacks(CommsErrorText(CERR_WRITE, ERROR_BAD_COMMAND), {"Writing", "unplugged", "22"}),
              "");
    EXPECT_EQ(Lacks(CommsErrorText(CERR_SET_STATE, 4242), {"line settings", "system error 4242"}),
              "");
}

TEST(ResultWords, ThePortsNameAndDeviceAreNamedForEveryOperation) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    // Error 0 means there is no platform error to explain, yet the port and its device must still
    // be named.
    EXPECT_EQ(Lacks(CommsErrorText(CERR_READ_NONE, 0, kName.c_str()), {kName, pty.slavePath()}),
              "");
}

}  // namespace
