// The program qm4420 with a temporary file left behind beside each of the
// files it saves, the settings and the configuration document, as a save
// cut short by a crash leaves one: readable by others, and locked by a
// process of another user that opened it read-only and never lets go. Every
// route answers, both files are saved, and SIGTERM ends the service.
#include "service_fixture.h"

#include "config/config_root.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace service_test;
using core_test::text_of;
using qm_test::read_bytes;

class HeldTemporary : public ServiceE2E
{
protected:
    // Whether the configuration file loads as the document served now.
    bool config_file_holds_the_served_document()
    {
        const auto served = host->http("GET", std::string(kSysctrl) + "configuration");
        VpCfg::CConfig on_disk;
        return served.code == 200 && on_disk.Load(host->config_file().c_str()) == 0 &&
               text_of(on_disk) == served.body;
    }
};

TEST_F(HeldTemporary, LockedLeftOverTemporariesStallNeitherTheServiceNorItsSaves)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    start_driving_display(simulator.port(), 7, 64, 32);
    ASSERT_TRUE(eventually([&] { return config_file_holds_the_served_document(); }));

    HeldLeftOver settings_left_over(*host, "/etc/.qm4420.conf.tmp");
    HeldLeftOver config_left_over(*host, "/etc/qm4420.d/.config.xml.tmp");
    ASSERT_TRUE(settings_left_over.held());
    ASSERT_TRUE(config_left_over.held());

    // The settings form: answered and saved.
    const auto posted =
        host->http("POST", "/qm4420/config",
                   "enabled=on&serialPort=" + simulator.port() + "&timeout=1000&retries=0&min=21&max=79",
                   {"Content-Type: application/x-www-form-urlencoded"});
    EXPECT_EQ(posted.code, 200) << read_bytes(host->log_file());
    const auto settings = host->http("GET", "/qm4420/config.txt");
    EXPECT_EQ(settings.code, 200);
    EXPECT_NE(settings.body.find("21"), std::string::npos) << settings.body;
    // The routes of the display come back with the new settings.
    for (const char* route : {"configuration", "status"}) {
        EXPECT_TRUE(eventually([&] { return host->http("GET", std::string(kSysctrl) + route).code == 200; }))
            << route;
    }
    Child exported(host->inside({kProgram, "--export"}), false);
    EXPECT_EQ(exported.read_all(), settings.body);
    exported.wait();

    // A configuration change: answered once it is on the disk.
    const std::string before = read_bytes(host->config_file());
    EXPECT_EQ(
        host->http("PUT", std::string(kSysctrl) + "configuration", text_of(*display_config(7, 128, 64))).code,
        200);
    EXPECT_TRUE(eventually([&] {
        return read_bytes(host->config_file()) != before && config_file_holds_the_served_document();
    })) << read_bytes(host->log_file());

    // The other user still holds both old files all along.
    EXPECT_TRUE(settings_left_over.held());
    EXPECT_TRUE(config_left_over.held());

    kill(service_pid, SIGTERM);
    const bool stopped = eventually([&] { return service->ended(); });
    if (!stopped) {
        kill(service_pid, SIGKILL);
        service->wait();
    }
    ASSERT_TRUE(stopped) << "SIGTERM did not end the service\n" << read_bytes(host->log_file());
    EXPECT_TRUE(WIFEXITED(service->status()) && WEXITSTATUS(service->status()) == 0);
}

} // namespace
