// The built-in self-checks run by the check framework's runner, each run in
// a child process (the runner may be started only once per process), with
// its report written to a file.
#include "self_checks.h"

#include "child_process.h"
#include "qm_test/file_bytes.h"
#include "qm_test/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct checks_run
{
    int status;
    std::vector<std::string> names; // the checks that ran, in order
    std::string totals;             // the runner's overall successes and failures
};

checks_run run_checks(std::vector<std::string> arguments)
{
    qm_test::TempDir dir("qm4420-checks");
    const std::string report = dir.file("report.xml");
    arguments.insert(arguments.end(), {"--reporter", "xml", "--out", report});
    checks_run run;
    run.status = qm_test::exit_status_in_child([&] { return run_self_checks(arguments); });
    const std::string xml = qm_test::read_bytes(report);
    const std::string name = "<TestCase name=\"";
    for (size_t at = xml.find(name); at != std::string::npos; at = xml.find(name, at)) {
        at += name.size();
        run.names.push_back(xml.substr(at, xml.find('"', at) - at));
    }
    // The runner's overall results stand last, just before the report ends.
    const std::string overall = "<OverallResults ";
    const size_t last = xml.rfind(overall);
    if (last != std::string::npos) {
        const size_t start = last + overall.size();
        const size_t end = xml.find(" expectedFailures", start);
        run.totals = xml.substr(start, end - start);
    }
    return run;
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The program carries the checks of the entry point and of the HTTP
// interface, and nothing else.
TEST(SelfChecks, AllRegisteredChecksPass)
{
    const auto run = run_checks({"qm4420", "--test"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(sorted(run.names), (std::vector<std::string>{"find extension", "get_format",
                                                           "get_resource_number", "to_lux bounds"}));
    EXPECT_NE(run.totals.find("failures=\"0\""), std::string::npos) << run.totals;
}

TEST(SelfChecks, RunnerSelectsChecksWhereverTestStands)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> names;
        const char* totals;
    };
    const Case cases[] = {
        {{"qm4420", "[sensors]", "--test"}, {"to_lux bounds"}, "successes=\"8\" failures=\"0\""},
        {{"qm4420", "--test", "find extension"}, {"find extension"}, "successes=\"2\" failures=\"0\""},
    };
    for (const auto& c : cases) {
        const auto run = run_checks(c.arguments);
        EXPECT_EQ(run.status, 0) << c.names[0];
        EXPECT_EQ(run.names, c.names);
        EXPECT_EQ(run.totals, c.totals) << c.names[0];
    }
}

TEST(SelfChecks, RunnerRejectsAnOptionItDoesNotKnow)
{
    const auto run = run_checks({"qm4420", "--test", "--no-such-option"});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.names.empty());
}

} // namespace
