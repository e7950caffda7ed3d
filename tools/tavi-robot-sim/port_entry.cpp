/*
 * Publishes a pty as a symbolic link, with an owner file beside it that holds the program name and
 * pid. Publish goes ahead only if the name is free, or is a link into /dev/pts whose owner file
 * names a process found to be gone. The owner file is written before the link in both cases. The
 * destructor checks link and owner again, so an entry that another process has taken over stays in
 * place.
 */
#include "port_entry.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/comm_api.h"

namespace {

constexpr const char* kProgram = "tavi-robot-sim";
// An existing link whose target does not start with this is never replaced.
constexpr const char* kPtyPrefix = "/dev/pts/";

std::string ReadLink(const std::string& path) {
    char buffer[4096];
    // readlink adds no terminator, so n gives the length. A missing path or one that is not a link
    // fails and yields an empty string.
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

// The pid in an owner file, or 0.
pid_t ReadOwner(const std::string& ownerPath) {
    std::ifstream in(ownerPath);
    std::string program;
    long pid = 0;
    // A valid file reads like "tavi-robot-sim 1234". Zero and negative pids must not pass, because
    // kill would take them for process groups.
    if (!(in >> program >> pid) || program != kProgram || pid <= 0) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// A simulator process with this pid still runs (a reused pid running something else does not
// count).
bool SimulatorRuns(pid_t pid) {
    // Signal 0 only tests whether the process exists. EPERM means it does, under another user, so
    // it still counts.
    if (::kill(pid, 0) != 0 && errno != EPERM) {
        return false;
    }
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name)) {
        return true;  // cannot tell: assume it is the simulator
    }
    // Linux cuts comm to 15 characters. The 14 of kProgram fit; a program name over 15 would never
    // match.
    return name == kProgram;
}

bool WriteOwner(const std::string& ownerPath, std::string& message) {
    // Written under a name of its own and then renamed, so a reader finds the old owner file or
    // the complete new one, not half a line.
    const std::string temp = ownerPath + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << kProgram << ' ' << ::getpid() << '\n';
        // Flushing here brings out a write error before the rename can put the file in place.
        if (!out.flush()) {
            message = "cannot write " + temp + ": " + std::strerror(errno);
            return false;
        }
    }
    if (std::rename(temp.c_str(), ownerPath.c_str()) != 0) {
        message = "cannot write " + ownerPath + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string DefaultPortsDirectory() {
    char dir[4096];
    return commapi::GetPortsDirectoryA(dir, sizeof dir) != 0 ? std::string(dir)
                                                             : "/.config/comms/ports";
}

PortEntry::PortEntry(std::string dir, int number, std::string target)
    : m_dir(std::move(dir)), m_number(number), m_target(std::move(target)) {
    // For number 3 in /p these are /p/COM3 and /p/.COM3.owner.
    m_path = m_dir + "/" + name();
    m_ownerPath = m_dir + "/." + name() + ".owner";
}

std::string PortEntry::name() const {
    return "COM" + std::to_string(m_number);
}

std::unique_ptr<PortEntry> PortEntry::Publish(const std::string& dir, int number,
                                              const std::string& target, Outcome& outcome,
                                              std::string& message) {
    outcome = Outcome::Refused;
    // The destructor runs on the failed returns below as well; its ownership check keeps it from
    // removing someone else's entry.
    std::unique_ptr<PortEntry> entry(new PortEntry(dir, number, target));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        message = "cannot create the port directory " + dir + ": " + ec.message();
        return nullptr;
    }

    struct stat st {};
    // lstat looks at the link itself, so a link left dangling by a pty that has gone still counts
    // as existing.
    const bool exists = ::lstat(entry->m_path.c_str(), &st) == 0;
    if (exists) {
        const std::string current = ReadLink(entry->m_path);
        const pid_t owner = ReadOwner(entry->m_ownerPath);
        // A plain file, a link to a device such as /dev/ttyUSB0, or a link without a valid owner
        // file fails this test and is kept.
        const bool madeBySimulator =
            S_ISLNK(st.st_mode) && current.rfind(kPtyPrefix, 0) == 0 && owner != 0;
        if (!madeBySimulator) {
            std::ostringstream text;
            text << entry->name() << " in " << dir << " already exists";
            if (!current.empty()) {
                text << " (it maps to " << current << ")";
            }
            text << " and was not made by " << kProgram
                 << "; it is left alone. Pick another number with --port N.";
            message = text.str();
            return nullptr;
        }
        if (SimulatorRuns(owner)) {
            message = entry->name() + " in " + dir + " belongs to a running simulator (pid " +
                      std::to_string(owner) + "). Pick another number with --port N.";
            return nullptr;
        }
    }

    if (!exists) {
        // The owner file comes first: a run killed right after the link appeared must still
        // leave an entry that the next run recognises as stale.
        if (!WriteOwner(entry->m_ownerPath, message)) {
            return nullptr;
        }
        // symlink() fails rather than replace an entry that appeared meanwhile.
        if (::symlink(target.c_str(), entry->m_path.c_str()) != 0) {
            message = "cannot create " + entry->m_path + ": " + std::strerror(errno);
            // Another simulator may have written its own owner file in the meantime, and that one
            // must stay.
            if (ReadOwner(entry->m_ownerPath) == ::getpid()) {
                ::unlink(entry->m_ownerPath.c_str());
            }
            return nullptr;
        }
        outcome = Outcome::Created;
        return entry;
    }

    // The stale link is replaced by renaming a new one over it, so the name never dangles.
    if (!WriteOwner(entry->m_ownerPath, message)) {
        return nullptr;
    }
    // symlink cannot overwrite a name, but rename can, in one step. The unlink clears a leftover
    // that would make symlink fail.
    const std::string temp = entry->m_path + ".tmp" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0 ||
        std::rename(temp.c_str(), entry->m_path.c_str()) != 0) {
        message = "cannot replace " + entry->m_path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return nullptr;
    }
    outcome = Outcome::ReplacedStale;
    return entry;
}

PortEntry::~PortEntry() {
    // Pty names are reused, so a matching target alone does not prove ownership; the pid must
    // match too.
    if (ReadLink(m_path) == m_target && ReadOwner(m_ownerPath) == ::getpid()) {
        ::unlink(m_path.c_str());
        ::unlink(m_ownerPath.c_str());
    }
}
