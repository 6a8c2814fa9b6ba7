#include "daemon.h"

#include "text_helpers.h"
#include "tulvar/log.h"
#include "tulvar/logger.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT (Ctrl-C in the foreground) stop the service the same
// way; SIGHUP is taken and ignored.
sigset_t service_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// The instance lock this process holds: the descriptor of the lock file,
// -1 when there is none, and the pid file's path that goes with it.
int claimed_fd = -1;
std::string claimed_pid_path;

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file that `seen` describes.
bool path_names(const std::string& path, const struct stat& seen)
{
    struct stat at_path
    {
    };
    return lstat(path.c_str(), &at_path) == 0 && same_file(at_path, seen);
}

void release_claim()
{
    if (claimed_fd >= 0) {
        close(claimed_fd);
        claimed_fd = -1;
        claimed_pid_path.clear();
    }
}

// Moves the descriptor above standard input, output and error, so that a
// start with one of them closed cannot hand it out as that number and have
// detaching close it. -1 (the descriptor closed) when that fails; a failed
// open (-1) is passed on with its errno.
int above_standard_descriptors(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// Whether the lock file can be a lock of this process's user alone: a
// regular file that user owns and no other user may open. Only then does a
// lock held on it prove that an instance runs.
bool only_ours(const struct stat& lock_file)
{
    return S_ISREG(lock_file.st_mode) && lock_file.st_uid == geteuid() && (lock_file.st_mode & 077) == 0;
}

// Attempts at a claim whose file is removed or replaced between its open and
// its lock, before the claim fails.
constexpr int claim_attempts = 3;

} // namespace

std::string pid_file_path(const char* name, const std::string& directory)
{
    return directory + name + ".pid";
}

std::string instance_lock_path(const char* name, const std::string& directory)
{
    return directory + name + ".lock";
}

bool Daemonize()
{
    umask(0);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid > 0) {
        std::exit(EXIT_SUCCESS);
    }
    if (setsid() < 0 || chdir("/") != 0) {
        std::exit(EXIT_FAILURE);
    }
    // Opened first and put in place of each standard descriptor, whichever
    // of them the start had open: nothing relies on which number is free,
    // and a descriptor of the service's own is never closed on the way.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        return false;
    }
    bool all = true;
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (null != standard && dup2(null, standard) < 0) {
            all = false;
        }
    }
    if (null > STDERR_FILENO) {
        close(null);
    }
    return all;
}

pid_claim ClaimPidFile(const char* name, const std::string& directory)
{
    const std::string path = instance_lock_path(name, directory);
    for (int attempt = 0; attempt < claim_attempts; ++attempt) {
        // Opened where it is, never replaced while it is ours: the lock is on
        // the file at the path, so the instance that holds it is the one the
        // path names. Not blocking, so that a FIFO at the path cannot hold
        // the start.
        const int fd = above_standard_descriptors(
            open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (fd < 0) {
            // A symbolic link is no running instance's lock: it goes, and its
            // target is left as it is.
            if (errno == ELOOP && unlink(path.c_str()) == 0) {
                continue;
            }
            return pid_claim::failed;
        }
        struct stat opened
        {
        };
        if (fstat(fd, &opened) != 0) {
            close(fd);
            return pid_claim::failed;
        }
        if (!only_ours(opened)) {
            // Another user could have opened it, and may hold a lock on it
            // that proves nothing: it goes, and a file of our own takes its
            // place on the next attempt.
            const bool removed = path_names(path, opened) && unlink(path.c_str()) == 0;
            close(fd);
            if (removed) {
                continue;
            }
            return pid_claim::failed;
        }
        struct stat held
        {
        };
        if (claimed_fd >= 0 && fstat(claimed_fd, &held) == 0 && same_file(held, opened)) {
            // Already this process's own; a second lock on it would only
            // meet the first.
            close(fd);
            claimed_pid_path = pid_file_path(name, directory);
            return pid_claim::taken;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            return error == EWOULDBLOCK ? pid_claim::running : pid_claim::failed;
        }
        // A file unlinked or replaced before the lock was taken is no
        // longer the lock file; its lock would guard nothing.
        if (path_names(path, opened)) {
            release_claim();
            claimed_fd = fd;
            claimed_pid_path = pid_file_path(name, directory);
            return pid_claim::taken;
        }
        close(fd);
    }
    return pid_claim::failed;
}

bool WritePidFile()
{
    if (claimed_fd < 0) {
        return false;
    }
    const std::string& path = claimed_pid_path;
    // Whatever is at the path goes, unfollowed, and the pid file is made
    // anew, so that only a file of our own making is ever written to or
    // given a mode. A directory stays, and the create then fails.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::string text = std::to_string(getpid()) + "\n";
    const bool written =
        fchmod(fd, 0644) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written) {
        // A part of an id is worse than none; the file is the one made
        // above unless another has taken the path since.
        struct stat made
        {
        };
        if (fstat(fd, &made) == 0 && path_names(path, made)) {
            unlink(path.c_str());
        }
    }
    close(fd);
    return written;
}

bool CreatePidFile(const char* name, const std::string& directory)
{
    return ClaimPidFile(name, directory) == pid_claim::taken && WritePidFile();
}

bool DeletePidFile(const char* name, const std::string& directory)
{
    return unlink(pid_file_path(name, directory).c_str()) == 0;
}

bool daemonizeService(const std::vector<std::string>& arguments, const std::string& directory)
{
    if (!argsContain(arguments, "--init")) {
        return false;
    }
    // Claimed before the fork: the detached process inherits the locked
    // descriptor, and a refusal still reaches the command that was typed.
    const pid_claim claim = ClaimPidFile("qm4420", directory);
    if (claim == pid_claim::running) {
        // Nothing else is started; the logger comes up only to say why.
        tulvar::tulvar_init();
        tulvar::Log(tulvar::TraceLevel::Error)
            << "another instance is running: " << instance_lock_path("qm4420", directory)
            << " is locked by it";
        std::exit(EXIT_FAILURE);
    }
    Daemonize();
    return claim == pid_claim::taken && WritePidFile();
}

bool block_service_signals()
{
    const sigset_t signals = service_signals();
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        tulvar::Log(tulvar::TraceLevel::Info) << "sigprocmask setup failed";
        return false;
    }
    return true;
}

int RunService()
{
    if (!block_service_signals()) {
        return 0;
    }
    const sigset_t signals = service_signals();
    const timespec slice{0, 1000000};
    for (;;) {
        const int taken = sigtimedwait(&signals, nullptr, &slice);
        if (taken == SIGTERM || taken == SIGINT) {
            return taken;
        }
        // A time-out, SIGHUP or an interruption: wait again.
    }
}
