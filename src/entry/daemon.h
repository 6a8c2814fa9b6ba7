#pragma once
// Running in the background: detaching from the terminal, the pid file, and
// the main thread's wait for the signal that stops the service.

#include <string>
#include <vector>

// Where the pid file and the instance lock are kept, as
// "<directory><name>.pid" and "<directory><name>.lock".
inline constexpr const char* pid_directory = "/var/run/";

std::string pid_file_path(const char* name, const std::string& directory = pid_directory);
std::string instance_lock_path(const char* name, const std::string& directory = pid_directory);

// Detaches the process: clears the file-creation mask, forks (the parent
// ends with status 0), starts a new session, changes to "/" and points the
// standard descriptors at "/dev/null". The child ends with status 1 when it
// cannot start its session or change directory. False when the fork fails
// (the process goes on undetached) or "/dev/null" cannot be opened (the
// standard descriptors are then left as they were, never closed).
bool Daemonize();

// What claiming the instance lock found.
enum class pid_claim
{
    taken,   // this process is the running instance now
    running, // another running instance holds the lock; nothing is touched
    failed,  // the lock file cannot be opened or locked
};

// Takes the lock that marks the running instance: an exclusive lock on the
// lock file beside the pid file, which only this process's user can open
// (mode 0600), held as long as the process (and its forks) keep the
// descriptor, so for the life of the running instance. The pid file itself,
// which every user may read and so lock, proves nothing. A lock file that
// another user owns or may open, or that is no regular file, is no running
// instance's: it is replaced. The descriptor is kept above the standard
// ones, so that detaching never closes it. A process holds one lock:
// claiming its own again keeps it, claiming another lets the first go.
pid_claim ClaimPidFile(const char* name, const std::string& directory = pid_directory);

// Replaces whatever is at the pid file's path (a stale file, a symbolic
// link, a FIFO or a device node; a link's target is left as it is) by a new
// file of mode 0644 holding this process's id and a line feed. True when the
// whole text was written; otherwise the new file is removed. False without a
// claim. The claim stays either way: the instance runs with or without its
// pid file.
bool WritePidFile();

// ClaimPidFile, then WritePidFile: true when this process is the running
// instance and its pid file names it. A running instance's pid file is not
// touched.
bool CreatePidFile(const char* name, const std::string& directory = pid_directory);

// Removes the pid file; true when it was removed.
bool DeletePidFile(const char* name, const std::string& directory = pid_directory);

// With "--init" among the arguments: claims the instance lock ("qm4420"),
// then Daemonize, then WritePidFile in the detached process, whose result it
// returns. The claim comes before the fork, so its lock passes to the
// detached process with the descriptor and the running instance is never
// without it. When a running instance holds the lock, logs that at Error and
// ends the process with status 1 without detaching, so the command that
// asked for the start fails. Otherwise false, and nothing done.
bool daemonizeService(const std::vector<std::string>& arguments,
                      const std::string& directory = pid_directory);

// Blocks SIGHUP, SIGINT and SIGTERM for the calling thread, and so for every
// thread it starts afterwards. False, after logging "sigprocmask setup
// failed", when they cannot be blocked.
bool block_service_signals();

// Blocks SIGHUP, SIGINT and SIGTERM and waits until SIGTERM or SIGINT
// arrives; SIGHUP is taken and ignored. Returns the signal that ended the
// wait (15 for SIGTERM, 2 for SIGINT), or 0 after logging "sigprocmask setup
// failed" when the signals cannot be blocked.
int RunService();
