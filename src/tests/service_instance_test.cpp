// The program qm4420 as a black box, started as an init script starts it and
// as an owner runs it in a terminal: one instance per pid file, and Ctrl-C
// stops it as SIGTERM does.
#include "service_fixture.h"

#include "config/config_root.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace service_test;
using core_test::text_of;
using qm_test::read_bytes;

// Runs "qm4420 --init" in the namespaces; the exit status of that command,
// -1 when it did not end normally.
int start_in_background(const ServiceHost& host)
{
    Child command(host.inside({kProgram, "--init"}), false, host.log_file());
    const int status = command.wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the pid file names a process other than the one in `before`,
// and returns that process as seen from outside; 0 when none comes.
pid_t instance_in_pid_file(const ServiceHost& host, const std::string& before, std::string& text)
{
    if (!eventually([&] {
            text = read_bytes(host.pid_file());
            return !text.empty() && text.back() == '\n' && text != before;
        })) {
        return 0;
    }
    return outer_pid(host.first_process(), std::atoi(text.c_str()));
}

TEST_F(ServiceE2E, SecondInitIsRefusedWhileTheFirstRunsAndTheNextOneTakesOverItsPidFile)
{
    ASSERT_EQ(start_in_background(*host), 0);
    std::string first_text;
    const pid_t first = instance_in_pid_file(*host, "", first_text);
    ASSERT_NE(first, 0) << first_text;
    ASSERT_TRUE(eventually([&] { return host->http("GET", "/qm4420/config.txt").code == 200; }));

    // The second start ends with an error from the command itself; the pid
    // file still names the first, which serves on.
    EXPECT_EQ(start_in_background(*host), 1);
    EXPECT_NE(read_bytes(host->log_file()).find("another instance is running: /var/run/qm4420.pid"),
              std::string::npos)
        << read_bytes(host->log_file());
    EXPECT_EQ(read_bytes(host->pid_file()), first_text);
    EXPECT_FALSE(process_ended(first));
    EXPECT_EQ(host->http("GET", "/qm4420/config.txt").code, 200);
    // Nothing of the second start is left running beside the first.
    EXPECT_EQ(children_of(host->first_process()), std::vector<pid_t>{first});

    // Stopped through its pid file, the first leaves the file behind; the
    // next start replaces it.
    kill(first, SIGTERM);
    ASSERT_TRUE(eventually([&] { return process_ended(first); }));
    EXPECT_EQ(read_bytes(host->pid_file()), first_text);
    ASSERT_EQ(start_in_background(*host), 0);
    std::string next_text;
    const pid_t next = instance_in_pid_file(*host, first_text, next_text);
    ASSERT_NE(next, 0) << next_text;
    EXPECT_TRUE(eventually([&] { return host->http("GET", "/qm4420/config.txt").code == 200; }))
        << read_bytes(host->log_file());
    kill(next, SIGTERM);
    EXPECT_TRUE(eventually([&] { return process_ended(next); }));
}

TEST_F(ServiceE2E, InterruptStopsTheForegroundServiceWithItsLastSaves)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    start_driving_display(simulator.port(), 7, 1234, 56);
    // Ctrl-C reaches the program as SIGINT.
    kill(service_pid, SIGINT);
    const int status = service->wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status << "\n" << read_bytes(host->log_file());
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto saved = std::make_shared<VpCfg::CConfig>();
    ASSERT_EQ(saved->Load(host->config_file().c_str()), 0);
    const auto* output = dynamic_cast<VpCfg::ImageControllerOutput*>(saved->Outputs[0]);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->SignRect.Width, 1234u);
    EXPECT_EQ(output->SignRect.Height, 56u);
}

} // namespace
