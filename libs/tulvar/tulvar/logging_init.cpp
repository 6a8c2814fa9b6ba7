/*
 * Derives the logger's name, facility and history size from the running executable and installs
 * that logger.
 */
#include "tulvar/filesystem/internal/filesystem_linux.h"
#include "tulvar/logger.h"
#include "tulvar/path.h"

namespace tulvar {

Facility guess_facility(const std::string& name)
{
    // Checked first, so "unit_testsd" is Tests rather than Daemon, while "serverd" gives Daemon.
    if (name.find("tests") != std::string::npos) {
        return Facility::Tests;
    }
    if (!name.empty() && name.back() == 'd') {
        return Facility::Daemon;
    }
    return Facility::Application;
}

std::uint64_t guess_history(Facility facility)
{
    return facility == Facility::Tests ? 0 : 2048;
}

void init_logging(Facility facility, std::uint64_t history_size)
{
    const Path executable(tulvar_internal::DirectoryManager::get_application_name_and_path());
    // The file name without directory or extension names the logger and serves as its system-log
    // identity.
    const std::string name = Path::filename_without_extension(executable.text());
    if (facility == Facility::Guess) {
        facility = guess_facility(name);
        // Only a guessed facility gets a default size; an explicit facility keeps 0, which
        // disables the history.
        if (facility != Facility::Tests && history_size == 0) {
            history_size = guess_history(facility);
        }
    }
    init_logging(make_logger(name, facility, history_size));
}

void tulvar_init()
{
    init_logging(Facility::Guess, 0);
}

void tulvar_exit()
{
    exit_logging();
}

} // namespace tulvar
