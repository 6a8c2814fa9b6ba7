#include "devices/kvrp2.h"
#include "devices/kvrp2_commands.h"
#include "link_fixture.h"
#include "sim_commands.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

class ControllerSimTest : public ControllerLinkTest
{
};

// Sets the speed the line keeps between openings; a driver that closes the
// port restores it.
void set_resting_speed(const std::string& port, speed_t speed)
{
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << port;
    termios settings;
    EXPECT_EQ(tcgetattr(fd, &settings), 0);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    EXPECT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
    ::close(fd);
}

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
    // A broadcast closes the port right after writing, which restores the
    // line's resting speed, and the simulator reads the speed only once the
    // frame is in: the line rests at each broadcast's own speed, so the
    // simulator sees that speed whether it looks before or after the close.
    const Bytes frame = encode_pkt(0, 0xA1, {0x63, 0x63, 0x63});
    set_resting_speed(sim->port(), B115200);
    driver->broadcast(frame, 115200);
    ASSERT_TRUE(sim->wait_for_frames(1)) << "broadcast 1 never reached the line";
    EXPECT_EQ(sim->frames().at(0).baud, 115200u);
    EXPECT_TRUE(sim->broadcast_levels().empty());
    set_resting_speed(sim->port(), B38400);
    driver->broadcast(frame, 38400);
    ASSERT_TRUE(sim->wait_for_frames(2)) << "broadcast 2 never reached the line";
    EXPECT_EQ(sim->frames().at(1).baud, 38400u);
    EXPECT_EQ(sim->broadcast_levels(), (Bytes{0x63, 0x63, 0x63}));
}

// A command the simulator does not know, answered through the generic knob.
constexpr uint8_t new_command = 0xE0;

TEST_F(ControllerSimTest, CannedReplyAnswersAnyCommandInPlaceOfTheDevice)
{
    const auto image = sim::Target::image_controller();
    const auto cluster = sim::Target::cluster(2);
    EXPECT_TRUE(driver->send(encode_pkt(1, new_command), 115200).empty());

    sim->set_reply(image, new_command, encode_pkt(1, new_command, {1, 2, 3}));
    EXPECT_EQ(driver->send(encode_pkt(1, new_command), 115200), encode_pkt(1, new_command, {1, 2, 3}));
    // A canned answer to a write stands in for the device, which does not act on it.
    sim->set_reply(image, kvrp2::set_content_command, encode_pkt(1, kvrp2::accepted_command));
    EXPECT_EQ(decode_pkt(driver->send(encode_pkt(1, kvrp2::set_content_command, {4}), 115200))->command,
              kvrp2::accepted_command);
    EXPECT_EQ(sim->display_content(), 0);
    sim->clear_reply(image, kvrp2::set_content_command);
    EXPECT_FALSE(driver->send(encode_pkt(1, kvrp2::set_content_command, {4}), 115200).empty());
    EXPECT_EQ(sim->display_content(), 4);

    // Bytes that are not a frame go out as they are; a short reply loses one.
    const Bytes garbage = {0x55, 0x02, 0x03, 0xAA};
    sim->set_reply(cluster, kvrp2::led_errors_command, garbage);
    EXPECT_EQ(driver->send(encode_pkt(2, kvrp2::led_errors_command), 38400), garbage);
    sim->set_fault(cluster, sim::Fault::short_reply, 0, 1);
    EXPECT_EQ(driver->send(encode_pkt(2, kvrp2::led_errors_command), 38400),
              Bytes(garbage.begin(), garbage.end() - 1));
    // Only the named device and command are answered so; an empty reply is silence.
    EXPECT_EQ(decode_pkt(driver->send(encode_pkt(1, kvrp2::led_errors_command), 38400))->command,
              kvrp2::led_errors_command);
    sim->set_reply(cluster, kvrp2::status_command, {});
    EXPECT_TRUE(driver->send(encode_pkt(2, kvrp2::status_command), 38400).empty());
    EXPECT_EQ(sim->frames().size(), 8u);
}

TEST_F(ControllerSimTest, ReplyVerbFramesDataOrSendsRawBytes)
{
    const Bytes request = encode_pkt(3, new_command);
    EXPECT_EQ(sim::run_command(*sim, "reply cluster 3 e0 data 0a0b"), "ok\n");
    EXPECT_EQ(driver->send(request, 38400), encode_pkt(3, new_command, {0x0A, 0x0B}));
    EXPECT_EQ(sim::run_command(*sim, "reply cluster 3 e0 data"), "ok\n");
    EXPECT_EQ(driver->send(request, 38400), encode_pkt(3, new_command));
    EXPECT_EQ(sim::run_command(*sim, "reply cluster 3 e0 raw 0203ff"), "ok\n");
    EXPECT_EQ(driver->send(request, 38400), (Bytes{0x02, 0x03, 0xFF}));
    EXPECT_EQ(sim::run_command(*sim, "reply cluster 3 e0 off"), "ok\n");
    EXPECT_TRUE(driver->send(request, 38400).empty());
    EXPECT_EQ(sim::run_command(*sim, "reply image 8b data 01"), "ok\n");
    EXPECT_EQ(driver->send(encode_pkt(1, kvrp2::status_command), 115200), encode_pkt(1, 0x8B, {0x01}));

    const struct
    {
        const char* line;
        const char* answer;
    } errors[] = {
        {"reply image e0 maybe", "error unknown reply form maybe\n"},
        {"reply image e0e1 data", "error bad command e0e1\n"},
        {"reply image e0 data 01 02", "error unexpected 02\n"},
        {"reply image e0 raw", "error missing argument\n"},
        {"reply image e0 raw 0g", "error bad hex 0g\n"},
        {"reply monitor e0 off", "error unknown device monitor\n"},
        {"reply cluster 0 e0 off", "error bad number 0\n"},
        {"reply image", "error missing argument\n"},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(sim::run_command(*sim, e.line), e.answer) << e.line;
    }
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
