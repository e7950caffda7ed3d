/*
 * Exercises how a simulated port is published as a symbolic link COM<n> with an owner file
 * .COM<n>.owner beside it, which holds a program name and a pid. Publish creates the link,
 * replaces a stale one or refuses, and reports the outcome and a message through its last two
 * arguments. The object it returns owns the entry and removes it when destroyed. Tests work in a
 * temporary directory of their own, and the links may dangle, since only their text is compared.
 */
#include "port_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadLink(const fs::path& path) {
    // With an error code, a missing path or one that is no link gives an empty string and a failed
    // comparison, not an exception.
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

// A pid that belonged to a process that has ended.
pid_t DeadPid() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    // The child must be reaped: until then it stays as a zombie, and its pid would still count as
    // existing.
    waitpid(child, nullptr, 0);
    return child;
}

class PortEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the X characters, so it needs a writable string, which
        // is kept only afterwards.
        std::string pattern = (fs::temp_directory_path() / "sim-ports-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::unique_ptr<PortEntry> Publish(int number, const std::string& target) {
        return PortEntry::Publish(m_dir.string(), number, target, m_outcome, m_message);
    }
    void WriteOwner(int number, const std::string& text) {
        std::ofstream(m_dir / (".COM" + std::to_string(number) + ".owner")) << text;
    }

    fs::path m_dir;
    PortEntry::Outcome m_outcome{};
    std::string m_message;
};

TEST_F(PortEntryTest, PublishesAndRemovesItsEntry) {
    {
        auto entry = Publish(4, "/dev/pts/77");
        ASSERT_NE(entry, nullptr) << m_message;
        EXPECT_EQ(m_outcome, PortEntry::Outcome::Created);
        EXPECT_EQ(entry->name(), "COM4");
        EXPECT_EQ(ReadLink(m_dir / "COM4"), "/dev/pts/77");
    }
    // symlink_status looks at the link itself. A plain exists would follow it and could report a
    // leftover link as gone because its target is missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "COM4")));
    EXPECT_FALSE(fs::exists(m_dir / ".COM4.owner"));
}

TEST_F(PortEntryTest, CreatesAMissingPortDirectory) {
    const fs::path nested = m_dir / "a" / "b";
    auto entry = PortEntry::Publish(nested.string(), 1, "/dev/pts/5", m_outcome, m_message);
    ASSERT_NE(entry, nullptr) << m_message;
    EXPECT_EQ(ReadLink(nested / "COM1"), "/dev/pts/5");
}

struct ForeignCase {
    const char* name;
    bool symlink;
    const char* target;  // link target, or file contents
    const char* owner;   // owner file text, or null for none
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignEntryTest : public PortEntryTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignEntryTest, IsNeverReplaced) {
    const ForeignCase& c = GetParam();
    const fs::path path = m_dir / "COM1";
    if (c.symlink) {
        fs::create_symlink(c.target, path);
    } else {
        std::ofstream(path) << c.target;
    }
    if (c.owner) {
        WriteOwner(1, c.owner);
    }

    // A refusal gives no object, so nothing is removed later. The message has to name the entry
    // and the option that picks another port.
    EXPECT_EQ(Publish(1, "/dev/pts/9"), nullptr);
    EXPECT_EQ(m_outcome, PortEntry::Outcome::Refused);
    EXPECT_NE(m_message.find("COM1"), std::string::npos) << m_message;
    EXPECT_NE(m_message.find("--port"), std::string::npos) << m_message;
    if (c.symlink) {
        EXPECT_EQ(ReadLink(path), c.target);
    } else {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    }
}

// Each row lacks something that a replaceable entry has: a link, a pseudo-terminal as its target,
// or an owner file with the expected program name.
INSTANTIATE_TEST_SUITE_P(
    Entries, ForeignEntryTest,
    ::testing::Values(ForeignCase{"UserAdapter", true, "/dev/ttyUSB0", nullptr},
                      // An owner file does not make a link to a real adapter ours.
                      ForeignCase{"AdapterWithStaleOwner", true, "/dev/ttyUSB0",
                                  "tavi-robot-sim 1"},
                      ForeignCase{"PtyWithoutOwner", true, "/dev/pts/3", nullptr},
                      ForeignCase{"PtyWithOtherOwner", true, "/dev/pts/3", "someone-else 12"},
                      ForeignCase{"RegularFile", false, "not a link", "tavi-robot-sim 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortEntryTest, ReplacesAStaleEntryOfADeadSimulator) {
    fs::create_symlink("/dev/pts/3", m_dir / "COM2");
    // This time the link leads to a pseudo-terminal, the program name matches and the process is
    // gone, so the entry may be replaced.
    WriteOwner(2, "tavi-robot-sim " + std::to_string(DeadPid()) + "\n");

    auto entry = Publish(2, "/dev/pts/8");
    ASSERT_NE(entry, nullptr) << m_message;
    EXPECT_EQ(m_outcome, PortEntry::Outcome::ReplacedStale);
    EXPECT_EQ(ReadLink(m_dir / "COM2"), "/dev/pts/8");
    std::ifstream owner(m_dir / ".COM2.owner");
    std::string program;
    long pid = 0;
    owner >> program >> pid;
    EXPECT_EQ(program, "tavi-robot-sim");
    // The owner file must now hold the pid of the test process, which made the call; with the old
    // pid the new entry would look stale at once.
    EXPECT_EQ(pid, getpid());
}

TEST_F(PortEntryTest, LeavesAnEntrySomeoneElseReplacedMeanwhile) {
    auto entry = Publish(6, "/dev/pts/8");
    ASSERT_NE(entry, nullptr) << m_message;
    // The link is swapped while the entry object is alive, so its destructor must compare the link
    // with its own target before removing anything.
    fs::remove(m_dir / "COM6");
    fs::create_symlink("/dev/ttyACM0", m_dir / "COM6");
    entry.reset();
    EXPECT_EQ(ReadLink(m_dir / "COM6"), "/dev/ttyACM0");
}

TEST_F(PortEntryTest, UnwritableDirectoryIsReportedNotFatal) {
    // A regular file as the parent makes creating the directory fail for every user, whereas
    // permission bits would not stop root.
    const fs::path file = m_dir / "plain-file";
    std::ofstream(file) << "x";
    auto entry =
        PortEntry::Publish((file / "ports").string(), 1, "/dev/pts/1", m_outcome, m_message);
    EXPECT_EQ(entry, nullptr);
    EXPECT_NE(m_message.find("port directory"), std::string::npos) << m_message;
}

}  // namespace
