/*
 * Turns the argument vector into strings and reads options from them: requiresFork looks only for
 * "--init", and choose_run tests "--test", "--version" and "--help" in that order, else the
 * service.
 */
#include "entry_options.h"

#include "text_helpers.h"

std::vector<std::string> FromArgs(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

bool requiresFork(const std::vector<std::string>& arguments)
{
    return argsContain(arguments, "--init");
}

// With both "--test" and "--help" present, the checks run.
run_kind choose_run(const std::vector<std::string>& arguments)
{
    if (argsContain(arguments, "--test")) {
        return run_kind::self_checks;
    }
    if (argsContain(arguments, "--version")) {
        return run_kind::version;
    }
    if (argsContain(arguments, "--help")) {
        return run_kind::usage;
    }
    return run_kind::service;
}
