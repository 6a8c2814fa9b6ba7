#include "devices/kvrp2.h"
#include "link_fixture.h"
#include "sim_commands.h"

#include <cstdio>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

class ControllerSimTest : public ControllerLinkTest
{
};

TEST_F(ControllerSimTest, ControlProtocolSetsFaultsAndReportsFrames)
{
    EXPECT_EQ(sim::run_command(*sim, "port"), "port " + sim->port() + "\nok\n");
    EXPECT_EQ(sim::run_command(*sim, "image content 3"), "ok\n");
    EXPECT_EQ(sim::run_command(*sim, "cluster 2 leds 0001000200030000"), "ok\n");
    EXPECT_EQ(sim::run_command(*sim, "fault image wrongcmd command 8b times 1"), "ok\n");
    EXPECT_EQ(sim::run_command(*sim, "fault cluster 2 delay 300"), "ok\n");
    EXPECT_EQ(sim::run_command(*sim, "fault cluster 2 sometimes"), "error unknown fault sometimes\n");
    EXPECT_EQ(sim::run_command(*sim, "image params 0a0"), "error odd hex length\n");
    EXPECT_EQ(sim::run_command(*sim, "launch"), "error unknown command launch\n");

    driver->init(sim->port(), 1000, 1);
    // The answer carries the wrong command; the exchange driver takes any reply.
    const Bytes reply = driver->send({0x02, 0x01, 0x8B, 0x00, 0x00, 0x03, 0xF2, 0xDC}, 115200);
    EXPECT_EQ(reply.at(2), 0x8C);
    EXPECT_EQ(sim::run_command(*sim, "frames"), "frame 115200 02018b000003f2dc\nok\n");
    EXPECT_EQ(sim::run_command(*sim, "clear"), "ok\n");
    EXPECT_EQ(sim::run_command(*sim, "frames"), "ok\n");
    EXPECT_EQ(sim::run_command(*sim, "state"), "content 3\nparams 0a141e055f0702\nlevels \nbroadcast \nok\n");
}

TEST_F(ControllerSimTest, ClustersTakeBroadcastsOnlyAtTheirLineSpeed)
{
    const Bytes frame = encode_pkt(0, 0xA1, {0x63, 0x63, 0x63});
    driver->broadcast(frame, 115200);
    ASSERT_TRUE(sim->wait_for_frames(1, std::chrono::seconds(2)));
    EXPECT_TRUE(sim->broadcast_levels().empty());
    driver->broadcast(frame, 38400);
    ASSERT_TRUE(sim->wait_for_frames(2, std::chrono::seconds(2)));
    EXPECT_EQ(sim->broadcast_levels(), (Bytes{0x63, 0x63, 0x63}));
}

TEST(ControllerSimProgram, PrintsItsPortAndAnswersCommands)
{
    const std::string command = std::string("printf 'fault image silent\\nnonsense\\nquit\\n' | ") +
                                QM_CONTROLLER_SIM + " --clusters 2";
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, out.get())) {
        text += buf;
    }
    EXPECT_EQ(text.rfind("port /dev/", 0), 0u) << text;
    EXPECT_NE(text.find("\nok\nerror unknown command nonsense\n"), std::string::npos) << text;
}

} // namespace
