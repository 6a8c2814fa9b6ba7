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

// Replaces the pid file with one that holds this process's id and a line
// feed, mode 0644. The file is created only where no file of its name exists
// after the old one is deleted, and appears whole or not at all. True when
// it was written.
bool CreatePidFile(const char* name, const std::string& directory = pid_directory);

// Removes the pid file; true when it was removed.
bool DeletePidFile(const char* name, const std::string& directory = pid_directory);

// With "--init" among the arguments: Daemonize, then CreatePidFile
// ("qm4420"), whose result it returns. Otherwise false, and nothing done.
bool daemonizeService(const std::vector<std::string>& arguments,
                      const std::string& directory = pid_directory);

// Blocks SIGHUP and SIGTERM for the calling thread, and so for every thread
// it starts afterwards. False, after logging "sigprocmask setup failed",
// when they cannot be blocked.
bool block_service_signals();

// Blocks SIGHUP and SIGTERM and waits until SIGTERM arrives; SIGHUP is taken
// and ignored. Returns 15 (SIGTERM), or 0 after logging "sigprocmask setup
// failed" when the signals cannot be blocked.
int RunService();
