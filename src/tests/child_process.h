// Running part of a test in a forked child process, for code that forks,
// blocks signals or may only run once per process.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

// Starts the program at `path` with the arguments, one of its streams
// (STDOUT_FILENO or STDERR_FILENO) going into a pipe whose reading end it
// sets in `read_end`. The pid, or -1 (with no pipe left open) when the pipe
// or the process could not be made; a program that cannot run ends with 127.
inline pid_t start_program(const char* path, const std::vector<std::string>& arguments, int stream,
                           int& read_end)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return -1;
    }
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], stream);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        ::execv(path, argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    if (child < 0) {
        ::close(pipe_ends[0]);
        return -1;
    }
    read_end = pipe_ends[0];
    return child;
}

} // namespace qm_test
