#pragma once
// The built-in self-checks that "--test" runs instead of the service.

#include <string>
#include <vector>

// Runs the registered checks with the check framework's runner. The
// arguments are the program's, its own name first; every one but "--test"
// goes to the runner, which reads its own options (test names, tags,
// reporters). Returns the runner's error code when it rejects the command
// line, else the result of the run (0 when every check passed).
int run_self_checks(const std::vector<std::string>& arguments);
