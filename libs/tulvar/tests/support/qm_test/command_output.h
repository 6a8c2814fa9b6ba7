// Running a shell command from a test and taking what it printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qm_test {

// What the command wrote to standard output; a command that cannot be
// started or that ends with a status other than 0 fails the test.
inline std::string command_output(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start: " << command;
        return output;
    }
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

} // namespace qm_test
