// The check framework's runner lives in this file, once per program.
#define CATCH_CONFIG_RUNNER
#include "self_checks.h"

#include <catch.hpp>

int run_self_checks(const std::vector<std::string>& arguments)
{
    // Points into `arguments`, which lives through the run; the program's name stays first, where
    // the runner expects it.
    std::vector<const char*> runner_arguments;
    for (const auto& argument : arguments) {
        if (argument != "--test") {
            runner_arguments.push_back(argument.c_str());
        }
    }
    Catch::Session session;
    const int error =
        session.applyCommandLine(static_cast<int>(runner_arguments.size()), runner_arguments.data());
    // A rejected command line ends here, before any check runs.
    if (error != 0) {
        return error;
    }
    return session.run();
}
