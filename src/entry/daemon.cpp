#include "daemon.h"

#include "text_helpers.h"
#include "tulvar/atomic_file.h"
#include "tulvar/log.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

sigset_t service_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    return signals;
}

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

bool CreatePidFile(const char* name, const std::string& directory)
{
    DeletePidFile(name, directory);
    const std::string text = std::to_string(getpid()) + "\n";
    // Prepared beside the target and linked under its name, so a reader
    // never sees a part of it and a failed write leaves no file behind.
    return tulvar::create_file_atomically(pid_file_path(name, directory), text, 0644);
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
    Daemonize();
    return CreatePidFile("qm4420", directory);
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
    while (sigtimedwait(&signals, nullptr, &slice) != SIGTERM) {
        // A time-out, SIGHUP or an interruption: wait again.
    }
    return SIGTERM;
}
