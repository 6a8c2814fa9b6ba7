#pragma once
// The controller simulator on a pseudo-terminal, a settings store whose
// serial port is the simulator's (no retries) and the real controller proxy
// over it: the observers drive real frames onto the line.

#include "documents.h"
#include "link_fixture.h"
#include "link_settings.h"
#include "sim_commands.h"

#include "devices/image_controller_proxy.h"
#include "devices/kvrp2.h"
#include "qm_test/temp_dir.h"
#include "settings/app_config.h"

#include <cstdio>
#include <string>
#include <vector>

class ObserverTest : public ControllerLinkTest
{
protected:
    void SetUp() override
    {
        ControllerLinkTest::SetUp();
        ASSERT_FALSE(dir.path().empty());
        settings = settings_on_port(dir.file("qm4420.conf"), sim->port());
        // A store that refused the port ends the set-up before the proxy is built.
        ASSERT_FALSE(HasFailure());
        proxy = build_image_controller_proxy(settings);
    }

    void TearDown() override
    {
        proxy.reset();
        settings.reset();
        ControllerLinkTest::TearDown();
    }

    // The frames the simulator received, each as "<baud> <address> <command>
    // <data>" (broadcasts as "broadcast <command> <data>") in hexadecimal, and
    // forgets them. Waits for at least `count`
    // frames first: a request that gets no reply may still be on its way.
    std::vector<std::string> take_frames(std::size_t count = 0)
    {
        if (count > 0) {
            EXPECT_TRUE(sim->wait_for_frames(count));
        }
        std::vector<std::string> out;
        for (const auto& frame : sim->frames()) {
            const auto pkt = decode_pkt(frame.bytes);
            if (!pkt) {
                out.push_back("undecodable");
                continue;
            }
            char head[32];
            if (pkt->address == 0) {
                // The simulator takes the line speed when it handles a frame, and
                // the next exchange may have changed it by then: a broadcast is
                // shown without it.
                std::snprintf(head, sizeof head, "broadcast %02x ", pkt->command);
            } else {
                std::snprintf(head, sizeof head, "%u %u %02x ", frame.baud, pkt->address, pkt->command);
            }
            out.push_back(head + sim::to_hex(pkt->data));
        }
        sim->clear_frames();
        return out;
    }

    const qm_test::TempDir dir{"core_tests"};
    std::shared_ptr<app_config> settings;
    std::shared_ptr<image_controller_proxy> proxy;
};
