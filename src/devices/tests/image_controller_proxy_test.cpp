/*
 * Tests the image controller proxy, which takes its serial port and retries from a settings store
 * and forwards calls only once add_image_controller has run. Before that it answers neutrally and
 * sends nothing. The tests also check that rebuilding after clear gives a fresh cluster list, and
 * that a changed port is used only after init.
 */
#include "devices/image_controller_proxy.h"
#include "devices/kvrp2.h"
#include "link_fixture.h"
#include "qm_test/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A settings store in a temporary directory whose serial port is the
// simulator's, with no retries.
class ImageControllerProxyTest : public ControllerLinkTest
{
protected:
    void SetUp() override
    {
        ControllerLinkTest::SetUp();
        ASSERT_FALSE(dir.path().empty());
        // The settings file lives in the temporary directory, and the port is stored before the
        // proxy is built, so the proxy reaches the simulator without an init.
        settings = build_app_config(dir.file("qm4420.conf"));
        use_port(sim->port());
        proxy = build_image_controller_proxy(settings);
    }

    void TearDown() override
    {
        // The proxy and the settings are released before the base fixture's teardown runs.
        proxy.reset();
        settings.reset();
        ControllerLinkTest::TearDown();
    }

    void use_port(const std::string& port)
    {
        // Stores the given port with no retries; ASSERT_TRUE stops the test when the store refuses
        // the change.
        auto config = settings->get();
        config->set_serial_port(port);
        config->set_retries(0);
        ASSERT_TRUE(settings->set(config));
    }

    // The addresses of the cluster status requests the simulator received.
    std::vector<int> cluster_addresses() const
    {
        std::vector<int> out;
        for (const auto& frame : sim->frames()) {
            // Only cluster requests go out at 38400 baud; the image controller is spoken to at
            // 115200.
            if (frame.baud == 38400) {
                out.push_back(decode_pkt(frame.bytes)->address);
            }
        }
        return out;
    }

    const qm_test::TempDir dir{"devices_tests"};
    std::shared_ptr<app_config> settings;
    std::shared_ptr<image_controller_proxy> proxy;
};

TEST_F(ImageControllerProxyTest, WithoutControllerAnswersNeutrallyAndSendsNothing)
{
    EXPECT_EQ(proxy->get_status(), nullptr);
    EXPECT_EQ(proxy->get_display_content(), qm4420::unknown);
    EXPECT_FALSE(proxy->set_display_content(qm4420::red));
    EXPECT_EQ(proxy->get_light_sensor_params(), nullptr);
    EXPECT_FALSE(proxy->set_auto_brightness(20, 80));
    EXPECT_FALSE(proxy->set_manual_brightness(20, 80, 50));
    EXPECT_EQ(proxy->get_brightness(), 0);
    EXPECT_EQ(proxy->led_fail_count(), 0);
    // Clusters added while no image controller is held are dropped, and no frame reaches the line
    // within 50 ms.
    proxy->add_cluster(1);
    proxy->add(build_cluster_controller(driver, 2));
    EXPECT_TRUE(proxy->clusters().empty());
    EXPECT_FALSE(sim->wait_for_frames(1, std::chrono::milliseconds(50)));
    EXPECT_TRUE(logs->lines(tulvar::TraceLevel::Error).empty());
}

TEST_F(ImageControllerProxyTest, ForwardsToTheControllerItHolds)
{
    proxy->add_image_controller();
    const auto status = proxy->get_status();
    ASSERT_NE(status, nullptr);
    EXPECT_DOUBLE_EQ(status->temp_celsius(), 52.16);
    EXPECT_EQ(proxy->get_brightness(), 0x32);
    EXPECT_TRUE(proxy->set_display_content(qm4420::green));
    EXPECT_EQ(proxy->get_display_content(), qm4420::green);
    ASSERT_NE(proxy->get_light_sensor_params(), nullptr);
    EXPECT_TRUE(proxy->set_manual_brightness(20, 80, 50));
    EXPECT_EQ(sim->image_levels(), (Bytes{50, 50, 50}));
    EXPECT_TRUE(proxy->set_auto_brightness(20, 80));
    // Automatic brightness leaves bit 0 of the parameter block's flag byte cleared.
    EXPECT_EQ(sim->light_params()[6] & 1, 0);
}

TEST_F(ImageControllerProxyTest, RebuildingGivesAFreshClusterList)
{
    for (int round = 0; round < 2; ++round) {
        // clear empties the list at the start of each round, so the second round ends with three
        // clusters, not six.
        proxy->clear();
        EXPECT_TRUE(proxy->clusters().empty());
        proxy->add_image_controller();
        for (int address = 1; address <= 3; ++address) {
            proxy->add_cluster(address);
        }
        ASSERT_EQ(proxy->clusters().size(), 3u) << round;
    }
    sim->clear_frames();
    for (const auto& cluster : proxy->clusters()) {
        EXPECT_NE(cluster->get_status(), nullptr);
    }
    // The clusters are asked in the order they were added.
    EXPECT_EQ(cluster_addresses(), (std::vector<int>{1, 2, 3}));
    // Largest counts of the simulator's clusters: 256 each.
    EXPECT_EQ(proxy->led_fail_count(), 3 * 256);
}

TEST_F(ImageControllerProxyTest, NewPortTakesEffectOnInit)
{
    sim::ControllerSimulator other(1);
    ASSERT_TRUE(other.ok());
    proxy->add_image_controller();
    use_port(other.port());
    // The port stored a moment ago is not picked up yet, so this request still goes to the first
    // simulator; only after init does the next one go to the other.
    EXPECT_NE(proxy->get_status(), nullptr);
    EXPECT_EQ(sim->frames().size(), 1u);
    EXPECT_TRUE(other.frames().empty());
    proxy->init();
    EXPECT_NE(proxy->get_status(), nullptr);
    EXPECT_EQ(other.frames().size(), 1u);
    EXPECT_EQ(sim->frames().size(), 1u);
}

} // namespace
