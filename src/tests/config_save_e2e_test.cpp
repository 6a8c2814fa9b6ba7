// The program qm4420 as a black box, answering changes of the configuration
// document only once its file holds them: a change whose file cannot be
// saved (the folder made immutable, or its file system full) is answered
// 500 and changes nothing, also after a new start; a restore whose file
// cannot be replaced once the settings are saved leaves the settings file as
// it was, fields this version does not know included; a change answered 200
// outlives a kill -9 that comes right after the answer.
#include "service_fixture.h"

#include "config/config_root.h"
#include "service.pb.h"

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace service_test;
using core_test::text_of;
using qm_test::read_bytes;

constexpr const char* kConfigFolder = "/etc/qm4420.d";

// The limits every change below brings.
constexpr float kNewMin = 30.0f;
constexpr float kNewMax = 70.0f;

// A display other than the one stored first: more cluster controllers, a
// larger sign and the new limits.
std::shared_ptr<VpCfg::CConfig> changed_display()
{
    auto config = display_config(5, 128, 64);
    auto& output = dynamic_cast<VpCfg::ImageControllerOutput&>(*config->Outputs[0]);
    output.Dimming.MinLevel = kNewMin;
    output.Dimming.MaxLevel = kNewMax;
    return config;
}

class ConfigSaveE2E : public ServiceE2E
{
protected:
    // Starts the service driving the simulator's display (the routes of the
    // display answer only then) with a first document of three cluster
    // controllers.
    void start_with_a_display()
    {
        simulator = std::make_unique<SimulatorProgram>(QM_CONTROLLER_SIM, 3, host->scratch("ttyQM"));
        ASSERT_FALSE(simulator->port().empty());
        start_driving_display(simulator->port(), 3, 64, 32);
    }

    // The simulator outlives the service, which talks to it until it stops.
    void TearDown() override
    {
        ServiceE2E::TearDown();
        simulator.reset();
    }

    // Starts the service again, enabled as it was, and waits until the
    // routes of the display answer.
    void start_again()
    {
        start_service();
        ASSERT_TRUE(eventually([&] {
            return host->http("GET", std::string(kSysctrl) + "testpatternlist").code == 200;
        })) << read_bytes(host->log_file());
    }

    // A path as the program sees it in its namespaces, read from outside.
    std::string seen(const std::string& path) const
    {
        return "/proc/" + std::to_string(host->first_process()) + "/root" + path;
    }

    // Runs a shell command inside the namespaces; true when it succeeded.
    bool inside(const std::string& command) const
    {
        Child shell(host->inside({"sh", "-c", command}), false);
        const std::string output = shell.read_all();
        const int status = shell.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": " << output;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // What a change could alter: the documents served and both files.
    struct Snapshot
    {
        std::string served_config;
        std::string served_settings;
        std::string config_file;
        std::string settings_file;
    };

    Snapshot snapshot() const
    {
        return {host->http("GET", std::string(kSysctrl) + "configuration").body,
                host->http("GET", "/qm4420/config.txt").body, read_bytes(seen("/etc/qm4420.d/config.xml")),
                read_bytes(seen("/etc/qm4420.conf"))};
    }

    static void expect_same(const Snapshot& before, const Snapshot& now, const std::string& when)
    {
        EXPECT_EQ(before.served_config, now.served_config) << when << ": the configuration served";
        EXPECT_EQ(before.served_settings, now.served_settings) << when << ": the settings served";
        EXPECT_EQ(before.config_file, now.config_file) << when << ": config.xml";
        EXPECT_EQ(before.settings_file, now.settings_file) << when << ": the settings file";
    }

    std::unique_ptr<SimulatorProgram> simulator;
};

// What makes the configuration file impossible to save.
enum class Cause
{
    // The folder of the file made immutable (chattr +i): no file can be
    // made, renamed or removed in it, not even by root.
    immutable_folder,
    // A small file system of the test's own mounted over the folder, holding
    // the file and filled up.
    full_file_system,
};

// The ways in from a client that store the configuration document.
enum class Entry
{
    configuration_put,
    dimming_put,
    backup_restore,
};

struct Row
{
    Entry entry;
    Cause cause;
};

std::string row_name(const ::testing::TestParamInfo<Row>& info)
{
    const char* entries[] = {"ConfigurationPut", "DimmingPut", "BackupRestore"};
    const char* causes[] = {"ImmutableFolder", "FullFileSystem"};
    return std::string(entries[static_cast<int>(info.param.entry)]) + "_" +
           causes[static_cast<int>(info.param.cause)];
}

class FailedConfigSave : public ConfigSaveE2E, public ::testing::WithParamInterface<Row>
{
protected:
    // The cause goes while the namespaces still stand: an immutable folder
    // would outlive them and keep the test's files from being removed.
    void TearDown() override
    {
        if (applied_) {
            remove_cause();
        }
        ConfigSaveE2E::TearDown();
    }

    // Makes the configuration file impossible to save, the file itself as
    // it was.
    bool apply_cause()
    {
        applied_ = true;
        if (GetParam().cause == Cause::immutable_folder) {
            return inside(std::string("chattr +i ") + kConfigFolder);
        }
        const std::string kept = host->scratch("kept-config.xml");
        return inside("cp " + std::string(kConfigFolder) + "/config.xml " + kept +
                      " && mount -t tmpfs -o size=64k,mode=0755 full-folder " + kConfigFolder + " && cp " +
                      kept + " " + kConfigFolder + "/config.xml && { yes > " + kConfigFolder +
                      "/filler 2>/dev/null; true; }");
    }

    void remove_cause()
    {
        applied_ = false;
        if (GetParam().cause == Cause::immutable_folder) {
            inside(std::string("chattr -i ") + kConfigFolder);
        } else {
            inside(std::string("umount ") + kConfigFolder);
        }
    }

    HttpReply send_change(Entry entry) const
    {
        switch (entry) {
        case Entry::configuration_put:
            return host->http("PUT", std::string(kSysctrl) + "configuration", text_of(*changed_display()));
        case Entry::dimming_put:
            return host->http("PUT", std::string(kSysctrl) + "configuration/output/0/dimming",
                              "<Dimming><MinLevel>30</MinLevel><MaxLevel>70</MaxLevel></Dimming>");
        case Entry::backup_restore:
            break;
        }
        qm4420::Backup record;
        EXPECT_TRUE(record.mutable_config()->ParseFromString(read_bytes(seen("/etc/qm4420.conf"))));
        record.mutable_config()->set_min_brightness(static_cast<std::uint32_t>(kNewMin));
        record.mutable_config()->set_max_brightness(static_cast<std::uint32_t>(kNewMax));
        record.mutable_config()->set_serial_port("/dev/ttyS5");
        record.set_xml(text_of(*changed_display()));
        return host->http("PUT", "/qm4420/backup", record.SerializeAsString(),
                          {"Content-Type: application/x-protobuf"});
    }

private:
    bool applied_ = false;
};

TEST_P(FailedConfigSave, ChangeIsAnswered500AndChangesNothingNorAfterANewStart)
{
    start_with_a_display();
    const Snapshot before = snapshot();
    ASSERT_NE(before.config_file, "");
    ASSERT_NE(before.settings_file, "");

    ASSERT_TRUE(apply_cause());
    const HttpReply reply = send_change(GetParam().entry);
    EXPECT_EQ(reply.code, 500) << reply.body;
    expect_same(before, snapshot(), "after the change");
    EXPECT_NE(read_bytes(host->log_file()).find("Failed to save config.xml to disk"), std::string::npos);

    EXPECT_EQ(stop_service(), 0);
    start_again();
    expect_same(before, snapshot(), "after a new start");
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, FailedConfigSave,
                         ::testing::Values(Row{Entry::configuration_put, Cause::immutable_folder},
                                           Row{Entry::dimming_put, Cause::immutable_folder},
                                           Row{Entry::backup_restore, Cause::immutable_folder},
                                           Row{Entry::configuration_put, Cause::full_file_system},
                                           Row{Entry::dimming_put, Cause::full_file_system},
                                           Row{Entry::backup_restore, Cause::full_file_system}),
                         row_name);

// A backup record in wire format whose settings carry a field this version
// does not know, restored while config.xml itself is immutable (chattr +i):
// the document's new content is written beside it and the settings are
// saved, and then config.xml cannot be replaced. The restore is answered 500
// and the settings file is again what it was, byte for byte, the unknown
// field gone with the limits, also once the program has stopped.
TEST_F(ConfigSaveE2E, RestoreWhoseFileCannotBeReplacedLeavesNoSettingsFieldBehind)
{
    start_with_a_display();
    const std::string settings_before = read_bytes(seen("/etc/qm4420.conf"));
    const std::string served_before = host->http("GET", "/qm4420/config.txt").body;
    ASSERT_NE(settings_before, "");

    qm4420::Backup record;
    ASSERT_TRUE(record.mutable_config()->ParseFromString(settings_before));
    record.mutable_config()->set_min_brightness(7);
    record.mutable_config()->set_max_brightness(77);
    record.mutable_config()->GetReflection()->MutableUnknownFields(record.mutable_config())->AddVarint(15, 7);
    record.set_xml(text_of(*changed_display()));
    const std::string config_file = std::string(kConfigFolder) + "/config.xml";
    ASSERT_TRUE(inside("chattr +i " + config_file));
    const HttpReply reply = host->http("PUT", "/qm4420/backup", record.SerializeAsString(),
                                       {"Content-Type: application/x-protobuf"});
    // Made removable again at once, while the namespaces stand.
    ASSERT_TRUE(inside("chattr -i " + config_file));

    EXPECT_EQ(reply.code, 500) << reply.body;
    EXPECT_EQ(read_bytes(seen("/etc/qm4420.conf")), settings_before) << "the settings file after the restore";
    EXPECT_EQ(host->http("GET", "/qm4420/config.txt").body, served_before);
    const std::string log = read_bytes(host->log_file());
    EXPECT_NE(log.find("Failed to save config.xml to disk"), std::string::npos) << log;
    EXPECT_EQ(stop_service(), 0);
    EXPECT_EQ(read_bytes(host->settings_file()), settings_before) << "the settings file after a stop";
}

// A change answered 200 is on disk: the program killed with SIGKILL at once
// after the answer serves it after a new start, limits included. The
// document is large (a few megabytes), so that writing it takes the time a
// save after the answer would not have had.
TEST_F(ConfigSaveE2E, ChangeAnswered200OutlivesAKillRightAfterTheAnswer)
{
    start_with_a_display();
    auto config = changed_display();
    for (std::uint32_t i = 0; i < 20000; ++i) {
        auto sensor = light_sensor(1000 + i);
        sensor->Number = 1000 + i;
        config->Sensors.Add(std::move(sensor));
    }
    const std::string text = text_of(*config);
    ASSERT_GT(text.size(), 1024u * 1024u);
    ASSERT_EQ(host->http("PUT", std::string(kSysctrl) + "configuration", text).code, 200);
    ASSERT_EQ(kill(service_pid, SIGKILL), 0);
    service->wait();

    start_again();
    const auto served = host->http("GET", std::string(kSysctrl) + "configuration");
    ASSERT_EQ(served.code, 200) << read_bytes(host->log_file());
    VpCfg::CConfig loaded;
    ASSERT_EQ(loaded.Load(served.body.data(), static_cast<unsigned>(served.body.size())), 0);
    EXPECT_EQ(loaded.Sensors.size(), config->Sensors.size());
    const auto* output = dynamic_cast<const VpCfg::ImageControllerOutput*>(loaded.Outputs[0]);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->DisplayInterfaces.size(), 5u);
    EXPECT_EQ(output->Dimming.MinLevel, kNewMin);
    EXPECT_EQ(output->Dimming.MaxLevel, kNewMax);
}

} // namespace
