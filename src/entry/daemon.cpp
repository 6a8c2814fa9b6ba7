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

// The pid file this process has claimed: the descriptor whose lock marks the
// running instance, -1 when there is none, and the path it was opened at.
int claimed_fd = -1;
std::string claimed_path;

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void release_claim()
{
    if (claimed_fd >= 0) {
        close(claimed_fd);
        claimed_fd = -1;
        claimed_path.clear();
    }
}

// Attempts at a claim whose file is removed or replaced between its open and
// its lock, before the claim fails.
constexpr int claim_attempts = 3;

} // namespace

std::string pid_file_path(const char* name, const std::string& directory)
{
    return directory + name + ".pid";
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
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    // The lowest free descriptor, 0, becomes "/dev/null"; a failed open
    // shows as a failed dup.
    open("/dev/null", O_RDWR);
    if (dup(STDIN_FILENO) < 0) {
        return false;
    }
    return dup(STDIN_FILENO) >= 0;
}

pid_claim ClaimPidFile(const char* name, const std::string& directory)
{
    const std::string path = pid_file_path(name, directory);
    for (int attempt = 0; attempt < claim_attempts; ++attempt) {
        // Opened where it is, never replaced: the lock is on the file at the
        // path, so the instance that holds it is the one the path names. Not
        // blocking, so that a FIFO at the path cannot hold the start.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            // A symbolic link is no running instance's pid file: it goes, as
            // any stale pid file did, and its target is left as it is.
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
        if (!S_ISREG(opened.st_mode)) {
            // Nor is a FIFO, socket or device node, which no instance locks.
            struct stat at_path
            {
            };
            const bool removed =
                lstat(path.c_str(), &at_path) == 0 && same_file(at_path, opened) && unlink(path.c_str()) == 0;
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
            claimed_path = path;
            return pid_claim::taken;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            return error == EWOULDBLOCK ? pid_claim::running : pid_claim::failed;
        }
        // A file unlinked or replaced before the lock was taken is no
        // longer the pid file; its lock would guard nothing.
        struct stat at_path
        {
        };
        if (lstat(path.c_str(), &at_path) == 0 && same_file(at_path, opened)) {
            release_claim();
            claimed_fd = fd;
            claimed_path = path;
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
    const std::string text = std::to_string(getpid()) + "\n";
    // Emptied, then written in one call: a reader finds the old id, an empty
    // file for a moment, or the new id, never a mix of the two.
    if (fchmod(claimed_fd, 0644) == 0 && ftruncate(claimed_fd, 0) == 0 &&
        pwrite(claimed_fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
        return true;
    }
    // The lock makes the file this process's own, so removing it takes
    // nothing from a running instance; a part of an id is worse than none.
    struct stat held
    {
    };
    struct stat at_path
    {
    };
    if (fstat(claimed_fd, &held) == 0 && lstat(claimed_path.c_str(), &at_path) == 0 &&
        same_file(held, at_path)) {
        unlink(claimed_path.c_str());
    }
    release_claim();
    return false;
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
            << "another instance is running: " << pid_file_path("qm4420", directory) << " is locked by it";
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
