/*
 * Tests how the sensors observer turns a configuration into devices on the fixture's proxy and
 * entries in a shared status document. Each test gets a fresh status and an observer over the
 * fixture's proxy and settings, calls handle with configurations, then inspects the status
 * outputs, the proxy's clusters, the frames the simulator recorded, and how many Info lines
 * marking a rebuild the observer logged. Helpers build configured CAN sensors and turn status
 * sensors into one comparable line each, so whole lists can be compared in order.
 */
#include "sensors_observer.h"

#include "observer_fixture.h"

#include "status/status.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using core_test::clusters;
using core_test::make_config;
using core_test::OutputShape;
using tulvar::TraceLevel;

// The Info lines the observer logs when it rebuilds each list; counting them tells a rebuild from
// a list that was kept.
constexpr const char* kSensorsRebuilt = "rebuilding the sensors list";
constexpr const char* kInterfacesRebuilt = "rebuilding the display interfaces list";

// Leaves bus and face unset unless given, so tests can cover absent values; the caller takes
// ownership and hands it to a Sensors list's Add.
template <class Sensor>
std::unique_ptr<Sensor> can_sensor(std::uint32_t address, std::optional<int> bus = std::nullopt,
                                   std::optional<int> face = std::nullopt)
{
    auto sensor = std::make_unique<Sensor>();
    sensor->Address = address;
    sensor->Bus = bus;
    sensor->Face = face;
    return sensor;
}

VpCfg::CVessix6Output& output0(VpCfg::CConfig& config)
{
    // A reference dynamic_cast throws std::bad_cast when output 0 is of another kind, so a wrongly
    // shaped configuration fails the test loudly.
    return dynamic_cast<VpCfg::CVessix6Output&>(*config.Outputs[0]);
}

// A status CAN sensor as "<kind> #<number> <resolved address> bus <bus> face
// <face> rev <revision>".
std::string describe(const VpSts::CSensor* sensor)
{
    // A non-CAN entry yields fixed text instead of failing, and an absent Face or Revision prints
    // as -1, so every entry gives one line.
    const auto* can = dynamic_cast<const VpSts::CCANSensor*>(sensor);
    if (can == nullptr) {
        return "not a CAN sensor";
    }
    char text[128];
    // The type prints as its integer value and the address in hexadecimal; snprintf cuts anything
    // past 127 characters.
    std::snprintf(text, sizeof text, "%d #%u 0x%llx bus %u face %d rev %d", static_cast<int>(can->GetType()),
                  can->number, static_cast<unsigned long long>(can->ResolvedAddress), can->Bus,
                  can->Face.value_or(-1), can->Revision.value_or(-1));
    return text;
}

// Keeps the list's order, so tests check positions as well as contents.
std::vector<std::string> describe(const VpSts::CSensorList& sensors)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < sensors.size(); ++i) {
        out.push_back(describe(sensors[i]));
    }
    return out;
}

class SensorsObserverTest : public ObserverTest
{
protected:
    void SetUp() override
    {
        ObserverTest::SetUp();
        // Built after the base SetUp, since the observer needs the proxy and settings that it
        // prepares.
        observer = std::make_shared<sensors_observer>(status, proxy, settings);
    }

    VpSts::ImageControllerOutput* status_output() const
    {
        // Null when output 0 is of another kind, which the foreign-output test relies on.
        return dynamic_cast<VpSts::ImageControllerOutput*>(status->Outputs[0]);
    }

    // The cluster addresses the proxy's clusters speak to, by asking each
    // for its status.
    std::vector<int> cluster_addresses()
    {
        // Clears the recorded frames first so that only the status requests sent here are decoded;
        // one address per frame, in sending order.
        sim->clear_frames();
        for (const auto& cluster : proxy->clusters()) {
            EXPECT_NE(nullptr, cluster->get_status());
        }
        std::vector<int> out;
        for (const auto& frame : sim->frames()) {
            out.push_back(decode_pkt(frame.bytes)->address);
        }
        return out;
    }

    // Counts over the whole log since it was last cleared, so a first handling's rebuild counts
    // too unless the log is cleared.
    std::size_t rebuilt(const char* line) const { return logs->count(TraceLevel::Info, line); }

    // Tests that need a fresh start replace both status and observer, as the observer is built
    // over this status.
    std::shared_ptr<VpSts::CStatus> status = std::make_shared<VpSts::CStatus>();
    std::shared_ptr<sensors_observer> observer;
};

// The first handling builds the devices, the status output with one cluster
// display interface per configured one, and the sensor entries. A router in
// front makes the clusters' bus addresses 2 and 3, and the next handling of
// the same document rebuilds again (3 configured interfaces, 2 in the status).
TEST_F(SensorsObserverTest, FirstHandlingBuildsDevicesAndStatusEntries)
{
    auto config =
        make_config(OutputShape{true,
                                20.0f,
                                80.0f,
                                0,
                                50.0f,
                                {VpCfg::VessixRouter, VpCfg::ClusterController, VpCfg::ClusterController}});
    output0(*config).DisplayInterfaces[2]->Sensors.Add(can_sensor<VpCfg::CCANTempSensor>(7, 2, 1));
    output0(*config).DisplayInterfaces[2]->Sensors.Add(can_sensor<VpCfg::CCANDoorSensor>(8));
    config->Sensors.Add(can_sensor<VpCfg::CCANTempSensor>(5, 1));
    config->Sensors.Add(can_sensor<VpCfg::CCANDoorSensor>(6));
    config->Sensors.Add(can_sensor<VpCfg::CCANLightLuxSensor>(3));

    observer->handle(config);
    EXPECT_EQ((std::vector<int>{2, 3}), cluster_addresses());
    ASSERT_NE(nullptr, status_output());
    EXPECT_EQ(0u, status_output()->number);
    const auto& interfaces = status_output()->DisplayInterfaces;
    // Three interfaces are configured but only the two cluster controllers get entries, numbered 1
    // and 2 after their configured positions behind the router at 0.
    ASSERT_EQ(2u, interfaces.size());
    for (unsigned i = 0; i < 2; ++i) {
        const auto* cluster = dynamic_cast<const VpSts::ClusterControllerDisplayInterface*>(interfaces[i]);
        ASSERT_NE(nullptr, cluster) << i;
        EXPECT_EQ(i + 1, cluster->number);
        EXPECT_EQ(i + 2, cluster->Address.value_or(0));
        EXPECT_FALSE(cluster->ErrorStatus);
        EXPECT_EQ(0u, cluster->PixelFailureCount);
    }
    // The temperature sensor configured on interface 2 lands on the second status interface with
    // its bus 2 and face 1; the door sensor beside it gets no entry.
    EXPECT_TRUE(describe(interfaces[0]->Sensors).empty());
    EXPECT_EQ(std::vector<std::string>{"0 #0 0x42107 bus 2 face 1 rev 0"}, describe(interfaces[1]->Sensors));
    // Numbered by their index in the configured list; the door sensor has no entry.
    EXPECT_EQ(
        (std::vector<std::string>{"0 #0 0x42105 bus 1 face 0 rev 0", "2 #2 0x42013 bus 0 face 0 rev 0"}),
        describe(status->Sensors));

    observer->handle(config);
    // Two of each: one from the first handling and one from handling the unchanged document again.
    EXPECT_EQ(2u, rebuilt(kSensorsRebuilt));
    EXPECT_EQ(2u, rebuilt(kInterfacesRebuilt));
    EXPECT_EQ((std::vector<int>{2, 3}), cluster_addresses());
}

// Only a change of output 0's display interfaces or of the sensors rebuilds;
// anything else keeps the devices, readings and counters.
TEST_F(SensorsObserverTest, RebuildsOnlyWhenInterfacesOrSensorsChange)
{
    // Builds a new configuration each call, so each case changes its own copy while the first
    // handling sees an untouched base.
    const auto base = [] {
        auto config = make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(2)});
        config->Sensors.Add(can_sensor<VpCfg::CCANTempSensor>(5, 1));
        output0(*config).DisplayInterfaces[1]->Sensors.Add(can_sensor<VpCfg::CCANLightLuxSensor>(4));
        return config;
    };
    struct Case
    {
        const char* change;
        std::function<void(VpCfg::CConfig&)> apply;
        std::size_t sensors_rebuilt;
        std::size_t interfaces_rebuilt;
    };
    const Case cases[] = {
        {"dimming only",
         [](VpCfg::CConfig& c) {
             output0(c).Dimming.Mode = 1;
             output0(c).Dimming.MinLevel = 33.0f;
         },
         0, 0},
        {"root sensor bus",
         [](VpCfg::CConfig& c) { dynamic_cast<VpCfg::CCANSensor&>(*c.Sensors[0]).Bus = 2; }, 1, 0},
        {"root sensor face",
         [](VpCfg::CConfig& c) { dynamic_cast<VpCfg::CCANSensor&>(*c.Sensors[0]).Face = 3; }, 1, 0},
        {"root sensor address",
         [](VpCfg::CConfig& c) { dynamic_cast<VpCfg::CCANSensor&>(*c.Sensors[0]).Address = 6; }, 1, 0},
        {"root sensor kind",
         [](VpCfg::CConfig& c) {
             c.Sensors.Clear(); // marks every item, which CleanUp deletes
             c.Sensors.CleanUp();
             c.Sensors.Add(can_sensor<VpCfg::CCANLightLuxSensor>(5, 1));
         },
         1, 0},
        {"interface address", [](VpCfg::CConfig& c) { output0(c).DisplayInterfaces[0]->Address = 9; }, 0, 1},
        {"interface address absent",
         [](VpCfg::CConfig& c) { output0(c).DisplayInterfaces[0]->Address.reset(); }, 0, 1},
        {"interface sensor",
         [](VpCfg::CConfig& c) {
             dynamic_cast<VpCfg::CCANSensor&>(*output0(c).DisplayInterfaces[1]->Sensors[0]).Address = 5;
         },
         0, 1},
        {"third cluster",
         [](VpCfg::CConfig& c) {
             output0(c).DisplayInterfaces.Add(std::make_unique<VpCfg::ClusterControllerDisplayInterface>());
         },
         0, 1},
    };
    for (const Case& c : cases) {
        // A new status and observer per case, so the first handling of base always builds and
        // every case starts from the same state.
        status = std::make_shared<VpSts::CStatus>();
        observer = std::make_shared<sensors_observer>(status, proxy, settings);
        observer->handle(base());
        const auto clusters_before = proxy->clusters();
        auto* cluster =
            dynamic_cast<VpSts::ClusterControllerDisplayInterface*>(status_output()->DisplayInterfaces[0]);
        // Marks left on the built entries; finding them after the second handling shows the
        // entries were kept, not rebuilt.
        cluster->PixelFailureCount = 7;
        status->Sensors[0]->SyncLossCounter = 3;
        // Cleared so that the counts below cover only the second handling.
        logs->clear();

        auto changed = base();
        c.apply(*changed);
        observer->handle(changed);
        EXPECT_EQ(c.sensors_rebuilt, rebuilt(kSensorsRebuilt)) << c.change;
        EXPECT_EQ(c.interfaces_rebuilt, rebuilt(kInterfacesRebuilt)) << c.change;
        if (c.interfaces_rebuilt == 0) {
            // Kept interfaces leave the very same cluster list on the proxy.
            EXPECT_EQ(clusters_before, proxy->clusters()) << c.change;
            EXPECT_EQ(7u, dynamic_cast<VpSts::ClusterControllerDisplayInterface*>(
                              status_output()->DisplayInterfaces[0])
                              ->PixelFailureCount)
                << c.change;
        } else {
            // A rebuild of the interfaces replaces the proxy's clusters, so the list differs from
            // before.
            EXPECT_NE(clusters_before, proxy->clusters()) << c.change;
        }
        if (c.sensors_rebuilt == 0) {
            EXPECT_EQ(3, status->Sensors[0]->SyncLossCounter) << c.change;
        }
    }
}

// A configured bus beyond 16 bits is cut in the status and so never matches:
// every handling rebuilds the list.
TEST_F(SensorsObserverTest, BusBeyondSixteenBitsRebuildsOnEveryHandling)
{
    auto config = make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)});
    // Bus 70000 becomes 70000 - 65536 = 4464 in the status, so the compare on the next handling
    // always finds a change.
    config->Sensors.Add(can_sensor<VpCfg::CCANTempSensor>(5, 70000));
    observer->handle(config);
    observer->handle(config);
    EXPECT_EQ(std::vector<std::string>{"0 #0 0x42105 bus 4464 face 0 rev 0"}, describe(status->Sensors));
    EXPECT_EQ(2u, rebuilt(kSensorsRebuilt));
    // The interfaces are unchanged, so only the first handling built them.
    EXPECT_EQ(1u, rebuilt(kInterfacesRebuilt));
}

// A configuration without outputs clears the proxy, while the status output
// and its display interfaces stay as they were; a null one changes nothing.
TEST_F(SensorsObserverTest, ConfigurationWithoutOutputsClearsTheDevicesOnly)
{
    observer->handle(make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(2)}));
    ASSERT_EQ(2u, proxy->clusters().size());
    // A null configuration is ignored: the two clusters stay.
    observer->handle(nullptr);
    EXPECT_EQ(2u, proxy->clusters().size());

    observer->handle(make_config(std::vector<OutputShape>{}));
    EXPECT_TRUE(proxy->clusters().empty());
    // With no outputs the proxy has no status device to ask.
    EXPECT_EQ(nullptr, proxy->get_status());
    ASSERT_NE(nullptr, status_output());
    EXPECT_EQ(2u, status_output()->DisplayInterfaces.size());
}

// A status output 0 of another kind is repaired by appending an image
// controller output behind it.
TEST_F(SensorsObserverTest, ForeignStatusOutputGetsAnImageControllerOutputBehindIt)
{
    // A status output 0 that is not an image controller output makes status_output() null; the
    // observer adds its own at index 1 and leaves index 0 alone.
    status->Outputs.Add(new VpSts::CVessix6Output());
    observer->handle(make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)}));
    ASSERT_EQ(2u, status->Outputs.size());
    EXPECT_EQ(nullptr, status_output());
    const auto* appended = dynamic_cast<VpSts::ImageControllerOutput*>(status->Outputs[1]);
    ASSERT_NE(nullptr, appended);
    EXPECT_EQ(1u, appended->DisplayInterfaces.size());
    EXPECT_EQ(1u, proxy->clusters().size());
}

TEST_F(SensorsObserverTest, LightSensorEntryStartsDisconnectedAndZeroed)
{
    auto configured = can_sensor<VpCfg::CCANLightLuxSensor>(0xFFFFFFF0u, 3, 2);
    // Number 4 shows as "#4", and the configured bus 3 and face 2 pass through unchanged.
    const auto entry = observer->build_light_sensor(4, configured.get());
    // The address wraps at 2^32.
    EXPECT_EQ("2 #4 0x42000 bus 3 face 2 rev 0", describe(entry.get()));
    EXPECT_FALSE(entry->Connected);
    EXPECT_EQ(0, entry->SyncLossCounter);
    EXPECT_EQ(0.0f, entry->Level);
    EXPECT_EQ(0.0f, entry->LuxLevel);
    EXPECT_EQ(0.0f, entry->TenMinLevel);
    EXPECT_EQ(0.0f, entry->TenMinLuxLevel);
}

} // namespace
