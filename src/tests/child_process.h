// Running part of a test in a forked child process, for code that forks,
// blocks signals or may only run once per process.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace qm_test {

// Forks, runs body in the child and ends the child with its result as the
// exit status, skipping the parent's exit handlers. Returns the child's pid,
// or -1 (failing the test) when the fork fails.
inline pid_t start_child(const std::function<int()>& body)
{
    // Buffered output would otherwise be written by both processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    EXPECT_GE(pid, 0) << "fork failed";
    return pid;
}

// The wait status of the child once it has ended.
inline int wait_for_child(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid failed";
            return -1;
        }
    }
    return status;
}

// Runs body in a child and returns the child's exit status; -1 when it did
// not end normally.
inline int exit_status_in_child(const std::function<int()>& body)
{
    const pid_t pid = start_child(body);
    if (pid < 0) {
        return -1;
    }
    const int status = wait_for_child(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qm_test
