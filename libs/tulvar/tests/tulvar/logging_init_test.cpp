/*
 * Checks how logging is set up at start: the facility and history size guessed from an executable
 * name, the path of the running executable, and installing a logger through tulvar_init or
 * init_logging and removing it through tulvar_exit.
 */
#include "tulvar/filesystem/internal/filesystem_linux.h"
#include "tulvar/logger.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tulvar::Facility;

TEST(GuessFacility, FollowsTheExecutableName)
{
    struct Case
    {
        const char* name;
        Facility facility;
        std::uint64_t history;
    };
    // In these cases, names containing "tests" map to Tests with no history, names ending in "d"
    // map to Daemon, and the rest map to Application. Every facility other than Tests gets a
    // 2048-record history. "test" alone is not Tests.
    const Case cases[] = {
        {"vm-tests", Facility::Tests, 0},  {"tulvar_tests", Facility::Tests, 0},
        {"testsd", Facility::Tests, 0},    {"served", Facility::Daemon, 2048},
        {"d", Facility::Daemon, 2048},     {"qm4420", Facility::Application, 2048},
        {"", Facility::Application, 2048}, {"test", Facility::Application, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tulvar::guess_facility(c.name), c.facility) << c.name;
        EXPECT_EQ(tulvar::guess_history(tulvar::guess_facility(c.name)), c.history) << c.name;
    }
}

TEST(DirectoryManager, NamesTheRunningExecutable)
{
    const std::string path = tulvar::tulvar_internal::DirectoryManager::get_application_name_and_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // The test passes only when the binary is named tulvar_tests.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "tulvar_tests");
}

class LoggingStart : public ::testing::Test
{
protected:
    // Removes whatever logger the test installed, so later tests start with none.
    void TearDown() override { tulvar::tulvar_exit(); }
};

// This executable's name contains "tests", so its logger logs nowhere.
TEST_F(LoggingStart, TestExecutableGetsALoggerWithoutSinksOrHistory)
{
    tulvar::tulvar_init();
    const auto logger = tulvar::find_logger();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->app_name(), "tulvar_tests");
    EXPECT_EQ(logger->facility(), Facility::Tests);
    EXPECT_EQ(logger->max_size(), 0u);
    EXPECT_EQ(logger->log_level(), tulvar::TraceLevel::Info);

    tulvar::Log(tulvar::TraceLevel::Error) << "kept nowhere";
    EXPECT_EQ(logger->size(), 0u);
    EXPECT_EQ(logger->etag(), 0u);

    tulvar::tulvar_init();
    // A second tulvar_init keeps the logger already installed.
    EXPECT_EQ(tulvar::find_logger(), logger);
}

TEST_F(LoggingStart, GivenHistorySizeIsKept)
{
    // Guess resolves to Tests for this executable, but the explicit 7 replaces the history of 0
    // that Tests would get.
    tulvar::init_logging(Facility::Guess, 7);
    EXPECT_EQ(tulvar::find_logger()->facility(), Facility::Tests);
    EXPECT_EQ(tulvar::find_logger()->max_size(), 7u);
    tulvar::Log(tulvar::TraceLevel::Warning) << "kept";
    EXPECT_EQ(tulvar::find_logger()->size(), 1u);
    tulvar::tulvar_exit();
    EXPECT_EQ(tulvar::find_logger(), nullptr);

    tulvar::init_logging(Facility::Tests, 0);
    EXPECT_EQ(tulvar::find_logger()->max_size(), 0u);
}

} // namespace
