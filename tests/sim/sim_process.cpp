/*
 * Starts a child process with its standard output and standard error on two pipes, and hands its
 * output back as single lines and as one error text. Standard output is waited for with poll and
 * cut into lines from a buffer; standard error is non-blocking and is added to its own buffer
 * whenever Errors or Wait is called. Wait reaps the child, stores its status and marks it as gone,
 * after which Signal and the destructor send nothing more. It also moves the unread output into
 * the line buffer, so ReadLine still works after the end.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// Reads until the end of the pipe, an error or, on a non-blocking descriptor, the moment nothing
// is waiting. On a blocking descriptor it would hang until every writer had closed.
void Drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        into.append(buffer, static_cast<std::size_t>(n));
    }
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as present.
    return ::lstat(path.c_str(), &st) == 0;
}

bool WaitFor(const std::string& path, bool present, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (PathExists(path) != present) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the pipe ends from leaking into children. The copies that dup2 puts on 1 and
    // 2 do not carry the flag and stay open in the program.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The write ends are closed next in this process: a reader sees the end of the output only
    // when no write end is left open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    m_out = out[0];
    m_err = err[0];
    ::fcntl(m_err, F_SETFL, O_NONBLOCK);
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

SimProcess::~SimProcess() {
    // A child still running is killed and then reaped, so no zombie process remains.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
    ::close(m_out);
    ::close(m_err);
}

bool SimProcess::ReadLine(std::string& line, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered text is served first: "a\nb" gives "a" and keeps "b" until its newline arrives.
        const auto newline = m_outBuffer.find('\n');
        if (newline != std::string::npos) {
            line = m_outBuffer.substr(0, newline);
            m_outBuffer.erase(0, newline + 1);
            return true;
        }
        // The time left is worked out anew in each round, so output arriving in pieces without a
        // newline cannot extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{m_out, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        m_outBuffer.append(buffer, static_cast<std::size_t>(n));
    }
}

void SimProcess::Signal(int signal) {
    if (m_pid > 0) {
        ::kill(m_pid, signal);
    }
}

int SimProcess::Wait() {
    // A second call skips the reaping and returns the stored status.
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The child is gone, so the pipe's remaining bytes are all there is.
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
        Drain(m_out, m_outBuffer);
    }
    // Runs on a repeated call too; the descriptor is non-blocking, so it cannot hang.
    Drain(m_err, m_errBuffer);
    return m_status;
}

std::string SimProcess::Errors() {
    Drain(m_err, m_errBuffer);
    return m_errBuffer;
}

bool WaitForPath(const std::string& path, int timeoutMs) {
    return WaitFor(path, true, timeoutMs);
}

bool WaitForNoPath(const std::string& path, int timeoutMs) {
    return WaitFor(path, false, timeoutMs);
}
