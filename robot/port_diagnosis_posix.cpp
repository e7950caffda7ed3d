/*
 * Turns the owner and mode of a device file into advice on getting access to it; a path that
 * cannot be examined gives an empty hint.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "port_diagnosis.h"

std::string DeviceAccessHint(const std::string& devicePath) {
    struct stat info {};
    if (stat(devicePath.c_str(), &info) != 0) {
        return {};
    }
    // Serial devices are usually opened to a group (dialout, uucp); membership grants access.
    if ((info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || info.st_gid == 0) {
        return "Ask the administrator of this computer for access to it.";
    }
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    // sysconf may return -1 for no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return "Access is granted to the members of group " + std::to_string(info.st_gid) + ".";
    }
    const std::string group = found->gr_name;
    return "Access is granted to the group \"" + group +
           "\": add your account to it (sudo usermod -aG " + group +
           " $USER), then log out and in again.";
}
