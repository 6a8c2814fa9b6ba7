#include "service_host.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using service_test::Child;

class MemoryRelease : public ::testing::TestWithParam<const char*>
{
};

// Releases from several threads at once must all return. The first release
// of a process is where they could not: where the sanitizers serve malloc,
// the C library's allocator is set up by its first trim, and first trims on
// threads at once crashed nearly every fresh process on two cores or more.
// A run whose threads the machine does not run side by side cannot show
// that, so the race runs in many fresh processes.
TEST_P(MemoryRelease, ReleasesOnThreadsAtOnceInFreshProcessesAllReturn)
{
    constexpr int runs = 100;
    for (int run = 0; run < runs; ++run) {
        Child race({QM_RELEASE_RACE, GetParam()}, false);
        const std::string report = race.read_all();
        const int status = race.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "run " << run << " of " << runs << ": wait status " << status << "\n"
            << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemoryRelease, ::testing::Values("documents", "bodies"));

} // namespace
