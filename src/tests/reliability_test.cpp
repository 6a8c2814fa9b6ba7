#include "documents.h"

#include "config/config_root.h"
#include "qm_test/file_bytes.h"
#include "qm_test/temp_dir.h"
#include "settings/proto_file.h"

#include "service.pb.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace {

// Starts the save loop and waits for its first line; the pid, or -1.
pid_t start_save_loop(const std::string& settings, const std::string& config)
{
    int out[2];
    if (::pipe(out) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(QM_SAVE_LOOP, QM_SAVE_LOOP, settings.c_str(), config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char line[6] = {};
    std::size_t got = 0;
    while (child > 0 && got < sizeof line) {
        const ssize_t n = ::read(out[0], line + got, sizeof line - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(out[0]);
    if (child > 0 && std::string(line, got) != "ready\n") {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

// Whether the folder holds the names kept and at most one other, a
// temporary of `file`: under its temporary name, or under the name of its
// own from which a writer was putting it in place
// (".<file>.tmp.w<process>.<16 hexadecimal digits>").
::testing::AssertionResult at_most_one_temporary(const std::string& folder, const std::set<std::string>& kept,
                                                 const std::string& file)
{
    const std::string stem = "." + file + ".tmp";
    int temporaries = 0;
    for (const auto& name : qm_test::directory_entries(folder)) {
        if (kept.count(name) != 0) {
            continue;
        }
        const std::string own = name.substr(std::min(name.size(), stem.size()));
        const bool temporary =
            name.compare(0, stem.size(), stem) == 0 &&
            (own.empty() || std::regex_match(own, std::regex("\\.w[0-9]+\\.[0-9a-f]{16}")));
        if (!temporary || ++temporaries > 1) {
            return ::testing::AssertionFailure() << name;
        }
    }
    return ::testing::AssertionSuccess();
}

// A process storing configurations without pause is killed at random
// moments; every time, the configuration file and the settings file load
// whole, and no more than one temporary file of each is left beside them.
TEST(ReliabilityTest, KilledWhileSavingLeavesFilesThatLoad)
{
    const qm_test::TempDir dir{"core_tests"};
    ASSERT_FALSE(dir.path().empty());
    const std::string settings = dir.file("qm4420.conf");
    const std::string config = dir.file("qm4420.d/config.xml");
    std::mt19937 random(4420);
    std::uniform_int_distribution<int> pause_us(0, 20000);
    const std::set<std::string> kept_top = {"qm4420.conf", "qm4420.d"};
    const std::set<std::string> kept_inner = {"config.xml"};

    // The files to keep whole from the start.
    ASSERT_EQ(0, ::mkdir(dir.file("qm4420.d").c_str(), 0755));
    {
        std::ofstream file(config);
        file << core_test::text_of(*core_test::make_config(core_test::OutputShape{}));
        ASSERT_TRUE(file.good());
    }

    constexpr int kKills = 200;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = start_save_loop(settings, config);
        ASSERT_GT(child, 0) << "the save loop did not start (kill " << kill << ")";
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        ASSERT_EQ(0, ::kill(child, SIGKILL));
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << kill;

        VpCfg::CConfig loaded;
        ASSERT_EQ(0, loaded.Load(config.c_str())) << "kill " << kill;
        ASSERT_EQ(1u, loaded.Outputs.size()) << "kill " << kill;
        ASSERT_NO_THROW(load_as<qm4420::Config>(settings)) << "kill " << kill;
        ASSERT_TRUE(at_most_one_temporary(dir.path(), kept_top, "qm4420.conf")) << "after kill " << kill;
        ASSERT_TRUE(at_most_one_temporary(dir.file("qm4420.d"), kept_inner, "config.xml"))
            << "after kill " << kill;
    }
}

} // namespace
