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

#include <sys/stat.h>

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
    EXPECT_NE(read_bytes(host->log_file())
                  .find("another instance is running: /var/run/qm4420.lock is locked by it"),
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

// Stops the instance through its pid, outside the namespaces, and waits for
// it to end.
void stop_instance(pid_t instance)
{
    kill(instance, SIGTERM);
    EXPECT_TRUE(eventually([&] { return process_ended(instance); })) << instance;
}

// Any local user may read the pid file and so lock it. Whether that user
// holds the lock exclusively or shared, the next start goes ahead, serves
// and names itself in the pid file, and a start after it is still refused.
TEST_F(ServiceE2E, AnotherUsersLockOnThePidFileKeepsNoStartBack)
{
    for (const std::string lock : {"-x", "-s"}) {
        HeldLeftOver other(*host, "/var/run/qm4420.pid", lock);
        ASSERT_TRUE(other.held()) << lock;

        ASSERT_EQ(start_in_background(*host), 0) << lock;
        std::string text;
        const pid_t instance = instance_in_pid_file(*host, "left over", text);
        ASSERT_NE(instance, 0) << lock << ": " << text << "\n" << read_bytes(host->log_file());
        EXPECT_TRUE(eventually([&] { return host->http("GET", "/qm4420/config.txt").code == 200; })) << lock;
        EXPECT_EQ(start_in_background(*host), 1) << lock;
        EXPECT_EQ(read_bytes(host->pid_file()), text) << lock;
        stop_instance(instance);
    }
}

// Started with standard input, output or error closed, the detached
// instance still holds its lock (so the next start is refused), its pid file
// is written, and the null device it points the three at keeps its mode.
// The program sees a /dev of its own, a tmpfs with its own null node.
TEST_F(ServiceE2E, InitWithAStandardDescriptorClosedKeepsItsLockAndLeavesTheNullDeviceAlone)
{
    Child private_dev(
        host->inside({"sh", "-c",
                      "mount -t tmpfs -o mode=0755 tmpfs /dev && mknod -m 0666 /dev/null c 1 3 && "
                      "mknod -m 0666 /dev/zero c 1 5 && mknod -m 0666 /dev/urandom c 1 9"}),
        false, host->log_file());
    ASSERT_EQ(private_dev.wait(), 0) << read_bytes(host->log_file());
    const std::string null_device = "/proc/" + std::to_string(host->first_process()) + "/root/dev/null";
    struct stat null_node
    {
    };
    ASSERT_EQ(stat(null_device.c_str(), &null_node), 0);
    ASSERT_TRUE(S_ISCHR(null_node.st_mode));

    std::string before;
    for (const std::string closing : {"<&-", ">&-", "2>&-"}) {
        Child command(host->inside({"sh", "-c", "exec \"$0\" --init " + closing, kProgram}), false,
                      host->log_file());
        const int status = command.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << closing << ": " << status;
        std::string text;
        const pid_t instance = instance_in_pid_file(*host, before, text);
        ASSERT_NE(instance, 0) << closing << ": " << text << "\n" << read_bytes(host->log_file());
        before = text;
        EXPECT_TRUE(eventually([&] { return host->http("GET", "/qm4420/config.txt").code == 200; }))
            << closing;

        EXPECT_EQ(start_in_background(*host), 1) << closing << ": the lock was lost";
        EXPECT_EQ(read_bytes(host->pid_file()), text) << closing;
        struct stat pid_file
        {
        };
        ASSERT_EQ(stat(host->pid_file().c_str(), &pid_file), 0);
        EXPECT_EQ(pid_file.st_mode & 07777, 0644u) << closing;
        ASSERT_EQ(stat(null_device.c_str(), &null_node), 0);
        EXPECT_EQ(null_node.st_mode & 07777, 0666u) << closing << ": the null device was given another mode";
        stop_instance(instance);
    }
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
