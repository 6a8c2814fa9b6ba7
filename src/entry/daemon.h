#pragma once
// Running in the background: detaching from the terminal, the pid file, and
// the main thread's wait for the signal that stops the service.

#include <string>
#include <vector>

// Where the pid file is kept, as "<directory><name>.pid".
inline constexpr const char* pid_directory = "/var/run/";

std::string pid_file_path(const char* name, const std::string& directory = pid_directory);

// Detaches the process: clears the file-creation mask, forks (the parent
// ends with status 0), starts a new session, changes to "/" and points the
// standard descriptors at "/dev/null". The child ends with status 1 when it
// cannot start its session or change directory. False when the fork fails
// (the process goes on undetached) or the descriptors cannot be set up.
bool Daemonize();

// What claiming the pid file found.
enum class pid_claim
{
    taken,   // this process holds the pid file now
    running, // another running process holds it; it is left as it is
    failed,  // it cannot be opened or locked, or is no regular file
};

// Opens the pid file without following a symbolic link, creating it where
// none exists, and takes an exclusive lock on it that lasts as long as the
// process (and its forks) keep the descriptor, so for the life of the
// running instance. A file that another process has locked belongs to a
// running instance; one that nobody locks is left from an instance that has
// ended, and is taken over. Nothing is written here. A process holds one
// pid file: claiming its own again keeps the lock, claiming another lets
// the first go.
pid_claim ClaimPidFile(const char* name, const std::string& directory = pid_directory);

// Replaces the content of the claimed pid file with this process's id and a
// line feed, mode 0644. True when the whole text was written; otherwise the
// file is removed and the claim let go. False without a claim.
bool WritePidFile();

// ClaimPidFile, then WritePidFile: true when this process holds the pid file
// and it names this process. A pid file held by a running instance is not
// touched.
bool CreatePidFile(const char* name, const std::string& directory = pid_directory);

// Removes the pid file; true when it was removed.
bool DeletePidFile(const char* name, const std::string& directory = pid_directory);

// With "--init" among the arguments: claims the pid file ("qm4420"), then
// Daemonize, then WritePidFile in the detached process, whose result it
// returns. The claim comes before the fork, so its lock passes to the
// detached process with the descriptor and the pid file is never without
// it. When a running instance holds the pid file, logs that at Error and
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
