// The command line: which run the arguments choose, and the fixed texts.
#include "entry_options.h"

#include <gtest/gtest.h>

namespace {

TEST(EntryOptions, ArgumentsAreKeptInOrderWithTheProgramName)
{
    // The empty string and the repeated --init are kept as given, so nothing is filtered or
    // deduplicated, and the program name stays first.
    const char* const argv[] = {"/usr/bin/qm4420", "--init", "", "--init"};
    EXPECT_EQ(FromArgs(4, argv), (std::vector<std::string>{"/usr/bin/qm4420", "--init", "", "--init"}));
    // A count of zero or below gives an empty list, whatever argv holds.
    EXPECT_TRUE(FromArgs(0, argv).empty());
    EXPECT_TRUE(FromArgs(-1, argv).empty());
}

TEST(EntryOptions, FirstOptionInFixedOrderDecidesAndOthersAreIgnored)
{
    struct Case
    {
        std::vector<std::string> arguments;
        run_kind run;
        bool fork;
    };
    // Precedence is fixed, not positional: --test beats --version, which beats --help, and
    // anything else leaves the service. Matching is exact, so --INIT, --init=1, -init, ' --init',
    // --Help, -h and --tests count for nothing. The fork flag follows --init alone, with the
    // service or with --version alike.
    const Case cases[] = {
        {{"qm4420"}, run_kind::service, false},
        {{}, run_kind::service, false},
        {{"qm4420", "--init"}, run_kind::service, true},
        {{"qm4420", "--unknown", "--init", "value"}, run_kind::service, true},
        {{"qm4420", "--INIT"}, run_kind::service, false},
        {{"qm4420", "--init=1"}, run_kind::service, false},
        {{"qm4420", "-init", "init", " --init"}, run_kind::service, false},
        {{"qm4420", "--help"}, run_kind::usage, false},
        {{"qm4420", "--help", "--version"}, run_kind::version, false},
        {{"qm4420", "--version", "--help", "--init"}, run_kind::version, true},
        {{"qm4420", "--help", "--test"}, run_kind::self_checks, false},
        {{"qm4420", "--test", "--version", "[sensors]"}, run_kind::self_checks, false},
        {{"qm4420", "--Help", "-h", "--version=1", "--tests"}, run_kind::service, false},
        {{"qm4420", "--export", "--import"}, run_kind::service, false},
    };
    for (const auto& c : cases) {
        // Each argument is quoted in the failure message so that empty ones and leading spaces
        // show.
        std::string shown;
        for (const auto& argument : c.arguments) {
            shown += "'" + argument + "' ";
        }
        EXPECT_EQ(choose_run(c.arguments), c.run) << shown;
        EXPECT_EQ(requiresFork(c.arguments), c.fork) << shown;
    }
}

TEST(EntryOptions, UsageText)
{
    EXPECT_STREQ(usage_text,
                 "qm4420 <OPTIONS>\n\n --init\t\trun in the background\n --test\t\trun unit tests\n"
                 " --version\tprints the version of the application\n");
}

} // namespace
