// The program's run from its arguments, each in a child process with its
// standard output taken into a file.
#include "program.h"

#include "child_process.h"
#include "qm_test/file_bytes.h"
#include "qm_test/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <vector>

#include <fcntl.h>

namespace {

struct program_run
{
    int status;
    std::string out;
};

// Runs the program in a child; a service, if one is asked for, must not be
// started.
program_run run_in_child(const std::vector<std::string>& arguments)
{
    qm_test::TempDir dir("qm4420-program");
    const std::string out = dir.file("out");
    const int status = qm_test::exit_status_in_child([&] {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
            return 99;
        }
        const int result = run_program(arguments, []() -> std::shared_ptr<void> { _exit(98); });
        std::cout.flush();
        return result;
    });
    return {status, qm_test::read_bytes(out)};
}

TEST(Program, InformationOptionsAnswerAndEnd)
{
    const std::string usage =
        "qm4420 <OPTIONS>\n\n --init\t\trun in the background\n --test\t\trun unit tests\n"
        " --version\tprints the version of the application\n";
    struct Case
    {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"qm4420", "--version"}, "1.5.0.145\n"},
        {{"qm4420", "--help", "--version"}, "1.5.0.145\n"},
        {{"qm4420", "--bogus", "--help", "--init"}, usage},
    };
    for (const auto& c : cases) {
        const auto run = run_in_child(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[1];
        EXPECT_EQ(run.out, c.out) << c.arguments[1];
    }
}

TEST(Program, TestOptionHandsTheRestToTheCheckRunner)
{
    // "--help" goes to the runner, which answers with its own usage.
    const auto run = run_in_child({"qm4420", "--test", "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("qm4420 <OPTIONS>"), std::string::npos);
    EXPECT_NE(run.out.find("--reporter"), std::string::npos) << run.out;
}

// The service starts with SIGHUP, SIGINT and SIGTERM blocked, so only the
// main thread's wait takes them. SIGHUP is ignored; SIGTERM, and SIGINT
// (Ctrl-C in the foreground) alike, release the service (its stop and last
// saves) and end the program with status 0.
TEST(Program, ServiceRunsWithSignalsBlockedUntilTerminateOrInterrupt)
{
    struct Case
    {
        const char* what;
        std::vector<int> signals;
    };
    const Case cases[] = {
        {"SIGHUP, then SIGTERM", {SIGHUP, SIGTERM}},
        {"SIGINT", {SIGINT}},
    };
    for (const auto& c : cases) {
        int events[2];
        ASSERT_EQ(pipe(events), 0);
        const auto note = [&](char event) { return write(events[1], &event, 1) == 1; };
        const pid_t child = qm_test::start_child([&] {
            return run_program({"qm4420", "--unknown"}, [&]() -> std::shared_ptr<void> {
                sigset_t blocked;
                sigprocmask(SIG_BLOCK, nullptr, &blocked);
                const bool all = sigismember(&blocked, SIGTERM) && sigismember(&blocked, SIGHUP) &&
                                 sigismember(&blocked, SIGINT);
                note(all ? 'b' : 'u');
                return std::shared_ptr<void>(nullptr, [&](void*) { note('s'); });
            });
        });
        ASSERT_GT(child, 0);
        close(events[1]);
        char event = 0;
        ASSERT_EQ(read(events[0], &event, 1), 1) << c.what;
        EXPECT_EQ(event, 'b') << "the service started before SIGHUP, SIGINT and SIGTERM were blocked";

        for (const int signal : c.signals) {
            ASSERT_EQ(kill(child, signal), 0) << c.what;
        }
        const int status = qm_test::wait_for_child(child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what << " ended it by the signal: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
        EXPECT_EQ(read(events[0], &event, 1), 1) << c.what;
        EXPECT_EQ(event, 's') << c.what << " did not release the service";
        close(events[0]);
    }
}

} // namespace
