// QueryCommPortReasonA: why a port name would not open, told apart for the user (a dangling
// link, a folder, a device that is no tty, ...), where the open's last error says only
// ERROR_FILE_NOT_FOUND. Like QueryCommPortA it never opens the device.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/linux_port_map.h"
#include "platform/linux/linux_probe.h"

namespace commapi {

using namespace linux_detail;

namespace {

// N is deduced from the array, so snprintf knows the field's real size: longer text is cut to N -
// 1 characters and the field still ends in a NUL.
template <std::size_t N>
void Copy(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

// The program's name as the kernel keeps it; "" when the process is gone or hidden.
std::string ProcessName(long pid) {
    std::FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
    if (!comm) {
        return {};
    }
    char name[64] = {};
    const bool read = std::fgets(name, sizeof name, comm) != nullptr;
    std::fclose(comm);
    // The process can end between the open and the read, which then yields nothing.
    if (!read) {
        return {};
    }
    name[std::strcspn(name, "\n")] = '\0';
    return name;
}

// Asks what this process holds now: its effective group and its supplementary groups, which do not
// change when the group database is edited.
bool InSessionGroups(gid_t gid) {
    if (getegid() == gid) {
        return true;
    }
    // A size of 0 only asks how many groups there are; the second call fetches them. Should that
    // one fail, got is -1 and the loop does not run.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    const int got = count > 0 ? getgroups(count, groups.data()) : 0;
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

// Asks the account database instead of the process: the user's primary group, or the member list
// of the entry. Someone just added to a group is found here while InSessionGroups still says no.
bool UserListedIn(const group& entry) {
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* found = nullptr;
    // No matching user is a return of 0 with found null, hence both tests. The strings found
    // points to live in buffer, which must outlast them.
    if (getpwuid_r(geteuid(), &user, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    if (found->pw_gid == entry.gr_gid) {
        return true;
    }
    for (char** member = entry.gr_mem; member && *member; ++member) {
        if (std::strcmp(*member, found->pw_name) == 0) {
            return true;
        }
    }
    return false;
}

// Serial devices are usually opened to a group (dialout, uucp): membership grants access.
// Root's group is no advice to give.
void DescribeAccess(const struct stat& st, COMMPORTREASON& reason) {
    // Both group bits are needed, as a port is opened for reading and writing: mode 0660 goes on,
    // 0640 stops here.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || st.st_gid == 0) {
        return;
    }
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    // A group without a readable entry is given by number, and groupPending keeps its cleared
    // value because membership cannot be looked up.
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        Copy(reason.group, std::to_string(st.st_gid));
        return;
    }
    Copy(reason.group, found->gr_name);
    // Listed but not yet in the session means the membership only takes effect with a new login.
    reason.groupPending = UserListedIn(*found) && !InSessionGroups(st.st_gid) ? TRUE : FALSE;
}

// The order matters, since IsDriverTty is the stricter test. /dev/null is not of the tty class and
// gives COMM_PORT_NOT_TTY; a virtual console is, but has no device behind it, and gives
// COMM_PORT_NO_HARDWARE. Testing the driver first would merge the two.
DWORD KindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return COMM_PORT_FOLDER;
    }
    if (S_ISREG(st.st_mode)) {
        return COMM_PORT_REGULAR_FILE;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        return COMM_PORT_SPECIAL_FILE;
    }
    if (!S_ISCHR(st.st_mode) || !(IsPseudoTerminalSlave(st) || IsTtyClass(st.st_rdev))) {
        return COMM_PORT_NOT_TTY;
    }
    if (!IsPseudoTerminalSlave(st) && !IsDriverTty(st.st_rdev)) {
        return COMM_PORT_NO_HARDWARE;
    }
    return COMM_PORT_OPENS;
}

}  // namespace

// FALSE means only that reason is null; a port that cannot be opened still returns TRUE. The
// checks run from name to mapping, file, kind, access and lock, and the first to fail sets the
// reason, leaving the fields of later steps cleared.
BOOL QueryCommPortReasonA(const char* portName, COMMPORTREASON* reason) {
    if (!reason) {
        return FALSE;
    }
    *reason = COMMPORTREASON{};
    const std::string dir = PortsDirectory();
    Copy(reason->directory, dir);
    // QueryCommPortA resolves and examines the port on its own, so a device plugged in or removed
    // meanwhile can make error and reason disagree.
    reason->error = QueryCommPortA(portName);

    const std::optional<int> number = ParsePortName(portName, true);
    if (!number) {
        reason->reason = COMM_PORT_BAD_NAME;
        return TRUE;
    }
    DWORD error = ERROR_FILE_NOT_FOUND;
    const std::optional<PortPath> path = ResolvePort(*number, error);
    if (!path) {
        reason->reason =
            error == ERROR_PATH_NOT_FOUND ? COMM_PORT_DIR_UNSEARCHABLE : COMM_PORT_UNMAPPED;
        struct stat st {};
        reason->notADirectory = stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        return TRUE;
    }
    Copy(reason->device, path->devicePath);
    // Filled only when the path came from the directory, not the table. The slash takes part in
    // the comparison, so /a/ports matches /a/ports/x but not /a/ports2/x.
    if (!dir.empty() && path->openPath.compare(0, dir.size() + 1, dir + "/") == 0) {
        Copy(reason->entry, path->openPath);
    }

    struct stat st {};
    if (stat(path->openPath.c_str(), &st) != 0) {
        struct stat link {};
        // errno is tested before lstat, which could overwrite it. stat follows links and lstat
        // does not, so a link that only lstat finds leads nowhere.
        if (errno == EACCES) {
            reason->reason = COMM_PORT_ACCESS_DENIED;  // a folder on the way is closed
        } else if (lstat(path->openPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            reason->reason = COMM_PORT_DANGLING_LINK;
        } else {
            reason->reason = COMM_PORT_MISSING;
        }
        return TRUE;
    }
    // What stands there decides before access: a folder is no port to anyone.
    reason->reason = KindOf(st);
    // QueryCommPortA checks access before kind, so for a closed-off node that is no tty, error
    // tells of the access while reason tells of the kind.
    if (reason->reason != COMM_PORT_OPENS) {
        return TRUE;
    }
    // AT_EACCESS checks with the effective ids, as an open does; without it the real ids would be
    // used.
    if (faccessat(AT_FDCWD, path->openPath.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        reason->reason = COMM_PORT_ACCESS_DENIED;
        DescribeAccess(st, *reason);
        return TRUE;
    }
    const long holder = LockHolder(st);
    // 0 counts as held too: the lock is there but its holder is not shown, so no name is looked
    // up.
    if (holder >= 0) {
        reason->reason = COMM_PORT_HELD;
        reason->holderId = static_cast<DWORD>(holder);
        reason->holderIsSelf = holder == static_cast<long>(getpid()) ? TRUE : FALSE;
        if (holder > 0) {
            Copy(reason->holder, ProcessName(holder));
        }
    }
    return TRUE;
}

}  // namespace commapi
