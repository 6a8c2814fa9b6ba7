// Whether a file was opened while a test watched it: the kernel records each
// open as it happens (inotify), so a test can show that a call it has made
// never opened a file, without waiting for anything.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace qm_test {

class FileOpens
{
public:
    // Watches the existing file at `path`; failing that fails the test.
    explicit FileOpens(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
        EXPECT_GE(watch_, 0) << "cannot watch " << path;
    }
    ~FileOpens()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // Whether the file was opened since the watch began or since the last
    // call.
    bool opened()
    {
        alignas(inotify_event) char events[4096];
        bool seen = false;
        while (fd_ >= 0 && ::read(fd_, events, sizeof events) > 0)
            seen = true;
        return seen;
    }

private:
    int fd_;
    int watch_ = -1;
};

} // namespace qm_test
