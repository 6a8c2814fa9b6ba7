#pragma once
// The command line of the program: the argument vector, the choice of the
// run, and the texts of "--version" and "--help".

#include <string>
#include <vector>

// The usage, as "--help" prints it. The settings options are not listed.
inline constexpr const char* usage_text = "qm4420 <OPTIONS>\n"
                                          "\n"
                                          " --init\t\trun in the background\n"
                                          " --test\t\trun unit tests\n"
                                          " --version\tprints the version of the application\n";

// One string per argument, the program's own name first; empty when argc is
// below 1.
std::vector<std::string> FromArgs(int argc, const char* const* argv);

// Whether the arguments ask for a run in the background ("--init").
bool requiresFork(const std::vector<std::string>& arguments);

// What the program does with its command line; the first option present in
// this order decides, and arguments that name no option are ignored.
enum class run_kind
{
    self_checks, // "--test": the built-in checks, with the other arguments
    version,     // "--version"
    usage,       // "--help"
    service,     // the settings options, then the service itself
};

run_kind choose_run(const std::vector<std::string>& arguments);
