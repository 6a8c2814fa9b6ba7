#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the harness with both sides of a broken round trip on standard error;
// libFuzzer then saves the input that broke it.
inline void require_round_trip(bool holds, const char* what, const std::string& first = std::string(),
                               const std::string& second = std::string())
{
    if (holds)
        return;
    std::fprintf(stderr, "round trip broken: %s\n--- first:\n%s\n--- second:\n%s\n", what, first.c_str(),
                 second.c_str());
    std::abort();
}
