// Daemonising, the pid file and the signal wait, each run where it cannot
// disturb the test process: pid files in a temporary directory, forks and
// signal masks in child processes.
#include "daemon.h"

#include "child_process.h"
#include "qm_test/file_bytes.h"
#include "qm_test/process_limits.h"
#include "qm_test/temp_dir.h"
#include "qm_test/wait_until.h"
#include "tulvar/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

using qm_test::read_bytes;
const auto entries = qm_test::directory_entries;

mode_t mode_of(const std::string& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class PidFile : public ::testing::Test
{
protected:
    qm_test::TempDir dir{"qm4420-pid"};
    const std::string directory = dir.path() + "/";
    const std::string path = directory + "qm4420.pid";
    const std::string lock = directory + "qm4420.lock";
    const std::string own_pid = std::to_string(getpid()) + "\n";
};

TEST_F(PidFile, PathIsTheDirectoryNameAndSuffix)
{
    EXPECT_EQ(pid_file_path("qm4420"), "/var/run/qm4420.pid");
    EXPECT_EQ(instance_lock_path("qm4420"), "/var/run/qm4420.lock");
}

TEST_F(PidFile, StaleFileIsReplacedByOneWithThisProcessWhateverTheUmask)
{
    for (mode_t mask : {mode_t(0), mode_t(077)}) {
        qm_test::write_bytes(path, "99999\nleft over");
        chmod(path.c_str(), 0600);
        {
            qm_test::UmaskScope scope(mask);
            EXPECT_TRUE(CreatePidFile("qm4420", directory)) << "umask " << mask;
        }
        EXPECT_EQ(read_bytes(path), own_pid);
        EXPECT_EQ(mode_of(path), 0644u) << "umask " << mask;
        EXPECT_EQ(mode_of(lock), 0600u) << "umask " << mask;
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"qm4420.lock", "qm4420.pid"}));
    }
    EXPECT_TRUE(DeletePidFile("qm4420", directory));
    EXPECT_FALSE(DeletePidFile("qm4420", directory));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"qm4420.lock"});
}

TEST_F(PidFile, FailedWriteLeavesNoFile)
{
    qm_test::write_bytes(path, "99999\n");
    bool written = true;
    {
        qm_test::FileSizeLimit limit(2);
        written = CreatePidFile("qm4420", directory);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"qm4420.lock"})
        << "a part of the pid file, or the stale one, was left";

    EXPECT_FALSE(CreatePidFile("qm4420", directory + "missing/"));
}

TEST_F(PidFile, NothingIsDoneWithoutTheInitOption)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"qm4420"}, {"qm4420", "--INIT"}, {"qm4420", "--init=1"}, {"qm4420", "--help"}}) {
        EXPECT_FALSE(daemonizeService(arguments, directory)) << arguments.back();
    }
    EXPECT_TRUE(entries(dir.path()).empty());
}

// A pid file at the path that is no regular file is never claimed, and
// nothing is written through it or in its place.
TEST_F(PidFile, WhatNoInstanceLocksIsReplacedAndADirectoryIsLeftAsItIs)
{
    const std::string target = dir.file("target");
    qm_test::write_bytes(target, "kept\n");
    struct Case
    {
        const char* what;
        std::function<int()> make;
        bool replaced;
    };
    const Case cases[] = {
        {"symbolic link", [&] { return symlink(target.c_str(), path.c_str()); }, true},
        {"dangling symbolic link", [&] { return symlink(dir.file("nowhere").c_str(), path.c_str()); }, true},
        {"FIFO", [&] { return mkfifo(path.c_str(), 0644); }, true},
        {"directory", [&] { return mkdir(path.c_str(), 0755); }, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.make(), 0) << c.what;
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const int status = qm_test::exit_status_in_child([&] {
            const std::string pid = std::to_string(getpid()) + "\n";
            const bool written = CreatePidFile("qm4420", directory);
            return write(pipe_ends[1], pid.data(), pid.size()) == static_cast<ssize_t>(pid.size()) && written
                       ? 1
                       : 0;
        });
        close(pipe_ends[1]);
        char child_pid[32] = {};
        ASSERT_GT(read(pipe_ends[0], child_pid, sizeof child_pid - 1), 0) << c.what;
        close(pipe_ends[0]);
        EXPECT_EQ(status, c.replaced ? 1 : 0) << c.what;
        struct stat info
        {
        };
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << c.what;
        if (c.replaced) {
            EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
            EXPECT_EQ(read_bytes(path), child_pid) << c.what;
        } else {
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
        }
        EXPECT_EQ(read_bytes(target), "kept\n") << c.what;
        EXPECT_NE(access(dir.file("nowhere").c_str(), F_OK), 0) << c.what;
        ASSERT_EQ(remove(path.c_str()), 0) << c.what;
    }
}

// A process of the user "nobody" that opens a file as that user and holds a
// lock on it until the test ends, as any local user can do with a file that
// others may read.
class HeldByAnotherUser
{
public:
    static constexpr uid_t nobody = 65534;

    HeldByAnotherUser(const std::string& path, int lock_mode)
    {
        if (pipe(ready_) != 0 || pipe(go_) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        holder_ = qm_test::start_child([&] {
            char byte = 'f';
            if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0) {
                const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0 && flock(fd, lock_mode | LOCK_NB) == 0) {
                    byte = 'h';
                }
            }
            if (write(ready_[1], &byte, 1) != 1) {
                return 98;
            }
            return read(go_[0], &byte, 1) == 1 ? 0 : 97;
        });
        char byte = 0;
        held_ = holder_ > 0 && read(ready_[0], &byte, 1) == 1 && byte == 'h';
    }
    ~HeldByAnotherUser()
    {
        if (holder_ > 0) {
            char byte = 1;
            EXPECT_EQ(write(go_[1], &byte, 1), 1);
            EXPECT_EQ(qm_test::wait_for_child(holder_), 0);
        }
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) {
            close(fd);
        }
    }
    HeldByAnotherUser(const HeldByAnotherUser&) = delete;
    HeldByAnotherUser& operator=(const HeldByAnotherUser&) = delete;

    bool held() const { return held_; }

private:
    pid_t holder_ = -1;
    int ready_[2] = {-1, -1};
    int go_[2] = {-1, -1};
    bool held_ = false;
};

// The pid file written by a new process, as "<its pid>\n" when it was
// written, "not written" otherwise.
std::string pid_written_by_a_new_process(const std::string& directory)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return "pipe failed";
    }
    const int status = qm_test::exit_status_in_child([&] {
        const std::string pid = std::to_string(getpid()) + "\n";
        const bool written = CreatePidFile("qm4420", directory);
        return write(pipe_ends[1], pid.data(), pid.size()) == static_cast<ssize_t>(pid.size()) && written ? 1
                                                                                                          : 0;
    });
    close(pipe_ends[1]);
    char child_pid[32] = {};
    const ssize_t n = read(pipe_ends[0], child_pid, sizeof child_pid - 1);
    close(pipe_ends[0]);
    return status == 1 && n > 0 ? std::string(child_pid) : "not written";
}

// Any user can open the pid file and lock it; that must not pass for a
// running instance, whether the lock is exclusive or shared.
TEST_F(PidFile, AnotherUsersLockOnThePidFileKeepsNoInstanceFromStarting)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (int lock_mode : {LOCK_EX, LOCK_SH}) {
        qm_test::write_bytes(path, "99999\n");
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        HeldByAnotherUser other(path, lock_mode);
        ASSERT_TRUE(other.held()) << lock_mode;
        const std::string written = pid_written_by_a_new_process(directory);
        EXPECT_NE(written, "not written") << lock_mode;
        EXPECT_EQ(read_bytes(path), written) << lock_mode;
        EXPECT_EQ(mode_of(path), 0644u) << lock_mode;
    }
}

// A lock file that another user owns or may open, or that is no regular
// file, proves nothing either: it is replaced by one of our own, and a
// link's target is left as it is.
TEST_F(PidFile, ALockFileThatOthersCouldHoldIsReplacedByOneOfOurOwn)
{
    const std::string target = dir.file("target");
    qm_test::write_bytes(target, "kept\n");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    struct Case
    {
        const char* what;
        std::function<void()> make;
        bool needs_root;
        int held_by_nobody; // 0, or the lock the user nobody holds on it
    };
    const Case cases[] = {
        {"readable by others, locked by another user",
         [&] {
             qm_test::write_bytes(lock, "");
             ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
         },
         true, LOCK_EX},
        {"owned by another user, locked by that user",
         [&] {
             qm_test::write_bytes(lock, "");
             ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
             ASSERT_EQ(chown(lock.c_str(), HeldByAnotherUser::nobody, HeldByAnotherUser::nobody), 0);
         },
         true, LOCK_SH},
        {"symbolic link", [&] { ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0); }, false, 0},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }, false, 0},
    };
    for (const auto& c : cases) {
        if (c.needs_root && geteuid() != 0) {
            continue;
        }
        c.make();
        std::unique_ptr<HeldByAnotherUser> other;
        if (c.held_by_nobody != 0) {
            other = std::make_unique<HeldByAnotherUser>(lock, c.held_by_nobody);
            ASSERT_TRUE(other->held()) << c.what;
        }
        const std::string written = pid_written_by_a_new_process(directory);
        EXPECT_NE(written, "not written") << c.what;
        EXPECT_EQ(read_bytes(path), written) << c.what;
        struct stat info
        {
        };
        ASSERT_EQ(lstat(lock.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_uid, geteuid()) << c.what;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << c.what;
        EXPECT_EQ(read_bytes(target), "kept\n") << c.what;
        ASSERT_EQ(unlink(lock.c_str()), 0) << c.what;
    }
}

// The first instance claims the pid file and holds it until told to end.
class HeldPidFile : public PidFile
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(ready_), 0);
        ASSERT_EQ(pipe(go_), 0);
        first_ = qm_test::start_child([&] {
            char byte = CreatePidFile("qm4420", directory) ? 'h' : 'f';
            if (write(ready_[1], &byte, 1) != 1) {
                return 98;
            }
            return read(go_[0], &byte, 1) == 1 ? 0 : 97;
        });
        ASSERT_GT(first_, 0);
        char byte = 0;
        ASSERT_EQ(read(ready_[0], &byte, 1), 1);
        ASSERT_EQ(byte, 'h') << "the first instance could not claim the pid file";
    }
    void TearDown() override
    {
        end_first();
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) {
            close(fd);
        }
    }
    void end_first()
    {
        if (first_ > 0) {
            char byte = 1;
            EXPECT_EQ(write(go_[1], &byte, 1), 1);
            EXPECT_EQ(qm_test::wait_for_child(first_), 0);
            first_ = -1;
        }
    }

    pid_t first_ = -1;
    int ready_[2] = {-1, -1};
    int go_[2] = {-1, -1};
};

TEST_F(HeldPidFile, RunningInstanceKeepsItsPidFileAndAStartWithInitEndsWithStatusOne)
{
    const std::string first_pid = std::to_string(first_) + "\n";
    ASSERT_EQ(read_bytes(path), first_pid);

    EXPECT_EQ(qm_test::exit_status_in_child([&] { return int(ClaimPidFile("qm4420", directory)); }),
              int(pid_claim::running));
    EXPECT_EQ(qm_test::exit_status_in_child([&] { return CreatePidFile("qm4420", directory) ? 1 : 0; }), 0);
    // Refused before the fork, so the command itself ends with status 1;
    // a detached process would have made it end with 0.
    const std::string detached = dir.file("detached");
    EXPECT_EQ(qm_test::exit_status_in_child([&] {
                  daemonizeService({"qm4420", "--init"}, directory);
                  tulvar::write_file_atomically(detached, "detached");
                  return 0;
              }),
              1);
    EXPECT_EQ(read_bytes(path), first_pid);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"qm4420.lock", "qm4420.pid"}));

    // Once the first has ended its pid file is stale and the next start
    // takes it over.
    end_first();
    ASSERT_EQ(read_bytes(path), first_pid);
    const pid_t next = qm_test::start_child([&] { return CreatePidFile("qm4420", directory) ? 0 : 1; });
    ASSERT_GT(next, 0);
    const int status = qm_test::wait_for_child(next);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_bytes(path), std::to_string(next) + "\n");
    EXPECT_EQ(mode_of(path), 0644u);
}

// A start with standard input, output or error closed hands the lowest free
// number to the first file it opens. Detaching closes all three, which
// must not close the lock's descriptor with them. The descriptors are
// closed here by hand, as detaching does, so that no test ever opens the
// machine's own /dev/null in place of a service file.
TEST_F(PidFile, TheLockOutlivesTheClosingOfTheStandardDescriptorsWhicheverWasClosedAtTheStart)
{
    for (int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        int ready[2];
        int go[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
        // The pipes must not take the number that the start leaves free.
        ASSERT_GT(std::min({ready[0], ready[1], go[0], go[1]}), STDERR_FILENO);
        const pid_t first = qm_test::start_child([&] {
            close(closed);
            char byte = ClaimPidFile("qm4420", directory) == pid_claim::taken ? 'h' : 'f';
            for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                close(standard);
            }
            if (write(ready[1], &byte, 1) != 1) {
                return 98;
            }
            return read(go[0], &byte, 1) == 1 ? 0 : 97;
        });
        ASSERT_GT(first, 0);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << closed;
        EXPECT_EQ(byte, 'h') << closed;
        EXPECT_EQ(qm_test::exit_status_in_child([&] { return int(ClaimPidFile("qm4420", directory)); }),
                  int(pid_claim::running))
            << "descriptor " << closed << " closed at the start: the lock went with it";
        ASSERT_EQ(write(go[1], &byte, 1), 1);
        EXPECT_EQ(qm_test::wait_for_child(first), 0);
        for (int fd : {ready[0], ready[1], go[0], go[1]}) {
            close(fd);
        }
    }
}

// What the detached process finds about itself, written as one line.
std::string describe_self()
{
    char cwd[256] = {};
    const char* got = getcwd(cwd, sizeof cwd);
    std::ostringstream out;
    out << getpid() << " session " << getsid(0) << " cwd " << (got ? got : "?");
    for (int fd = 0; fd < 3; ++fd) {
        char target[256] = {};
        const ssize_t n =
            readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        out << " fd" << fd << " " << (n > 0 ? target : "closed");
    }
    out << " umask " << umask(0);
    return out.str();
}

TEST_F(PidFile, InitDetachesAndWritesThePidOfTheDetachedProcess)
{
    qm_test::write_bytes(path, "99999\n");
    const std::string report = dir.file("report");
    const int status = qm_test::exit_status_in_child([&] {
        const bool written = daemonizeService({"qm4420", "--bogus", "--init"}, directory);
        // Only the detached process gets here; its parent has ended with 0.
        tulvar::write_file_atomically(report, describe_self() + (written ? " written" : " not written"));
        return 0;
    });
    EXPECT_EQ(status, 0) << "the parent of the detached process";

    ASSERT_TRUE(qm_test::wait_until([&] { return !read_bytes(report).empty(); }))
        << "the detached process never reported";
    const std::string pid = read_bytes(path);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(pid.back(), '\n');
    const std::string id = pid.substr(0, pid.size() - 1);
    EXPECT_EQ(read_bytes(report),
              id + " session " + id + " cwd / fd0 /dev/null fd1 /dev/null fd2 /dev/null umask 0 written");
    EXPECT_EQ(mode_of(path), 0644u);
}

// Both signals are sent while the child still blocks them outside any wait,
// so the wait finds SIGHUP first (lower signals are delivered first) and
// SIGTERM after it. A wait that ended at SIGHUP would leave SIGTERM pending.
TEST(SignalWait, HangupIsIgnoredAndTerminateEndsTheWait)
{
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = qm_test::start_child([&] {
        // As the entry point does before it starts any thread.
        if (!block_service_signals()) {
            return 99;
        }
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) {
            return 98;
        }
        const int result = RunService();
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGTERM)) {
            return 1; // the wait ended before SIGTERM
        }
        if (sigismember(&pending, SIGHUP)) {
            return 2; // SIGHUP was left untaken
        }
        return result;
    });
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(kill(child, SIGHUP), 0);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) {
        close(fd);
    }

    const int status = qm_test::wait_for_child(child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
    EXPECT_EQ(WEXITSTATUS(status), SIGTERM);
}

} // namespace
