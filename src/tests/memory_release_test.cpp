#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the release race once with the kind of release given; its wait
// status (-1 when it did not start), with what it wrote to its standard
// error in `report`.
int run_release_race(const std::string& kind, std::string& report)
{
    int err = -1;
    const pid_t child = qm_test::start_program(QM_RELEASE_RACE, {kind}, STDERR_FILENO, err);
    if (child < 0) {
        return -1;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(err, buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(err);
    return qm_test::wait_for_child(child);
}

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
        std::string report;
        const int status = run_release_race(GetParam(), report);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "run " << run << " of " << runs << ": wait status " << status << "\n"
            << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemoryRelease, ::testing::Values("documents", "bodies"));

} // namespace
