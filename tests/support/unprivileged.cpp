/*
 * Forks a child that gives up root before it runs the body, and passes the result back through the
 * child's exit status.
 */
#include "unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

int RunAsNobody(const std::function<int()>& body, unsigned timeoutSeconds) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        return -1;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // The alarm's default action kills the child, which the parent then sees as an abnormal
        // end.
        alarm(timeoutSeconds);
        // Groups go before the user: once setuid has dropped root, the child may no longer change
        // them.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || getuid() == 0) {
            _exit(255);
        }
        // _exit skips the exit handlers and stream buffers inherited from the test process.
        _exit(body() & 0xff);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void OpenToEveryone(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 ||
        chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0755 : 0666) != 0) {
        throw std::runtime_error("cannot open " + path + " to everyone");
    }
}
