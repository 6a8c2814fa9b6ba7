#include "devices/kvrp2.h"
#include "devices/kvrp2_commands.h"
#include "link_fixture.h"
#include "qm_test/file_bytes.h"
#include "qm_test/hang_guard.h"
#include "qm_test/temp_dir.h"

#include "tulvar/text.h"

#include <atomic>
#include <future>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

using tulvar::TraceLevel;
using Bytes = std::vector<uint8_t>;

const Bytes status_request = {0x02, 0x01, 0x8B, 0x00, 0x00, 0x03, 0xF2, 0xDC};

class SerialDriverImplTest : public ControllerLinkTest
{
};

class PrintBytes
{
public:
    PrintBytes() { setenv("PRINTBYTES", "1", 1); }
    ~PrintBytes() { unsetenv("PRINTBYTES"); }
};

TEST(HexDump, ZeroByteHasNoPrefix)
{
    EXPECT_EQ(hex_dump("TX", status_request), "TX: 0x2 0x1 0x8b 0 0 0x3 0xf2 0xdc ");
    EXPECT_EQ(hex_dump("RX", {}), "RX: ");
}

TEST_F(SerialDriverImplTest, ExchangeSendsRequestAndReturnsReply)
{
    const Bytes reply = driver->send(status_request, 115200);
    const auto pkt = decode_pkt(reply);
    ASSERT_NE(pkt, nullptr);
    EXPECT_EQ(pkt->command, 0x8B);
    EXPECT_EQ(pkt->data, sim::ControllerSimulator::default_image_status());
    const auto frames = sim->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, status_request);
    EXPECT_EQ(frames[0].baud, 115200u);
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
    EXPECT_TRUE(logs->lines(TraceLevel::Debug).empty()); // no dump without PRINTBYTES
}

TEST_F(SerialDriverImplTest, SilentDeviceWithoutRetriesGetsOneAttempt)
{
    sim->set_fault(sim::Target::image_controller(), sim::Fault::silent);
    EXPECT_TRUE(driver->send(status_request, 115200).empty());
    EXPECT_EQ(sim->frames().size(), 1u);
    EXPECT_EQ(logs->lines(TraceLevel::Debug),
              (std::vector<std::string>{"timed out waiting for response", "retry sending request"}));
    EXPECT_EQ(logs->lines(TraceLevel::Error), std::vector<std::string>{"failed to receive response"});
}

TEST_F(SerialDriverImplTest, AnswerOnSecondAttemptIsTakenAndDumped)
{
    PrintBytes dump;
    driver->init(sim->port(), 1000, 2);
    sim->set_fault(sim::Target::image_controller(), sim::Fault::silent, 0, 1);
    const Bytes reply = driver->send(status_request, 115200);
    EXPECT_NE(decode_pkt(reply), nullptr);
    EXPECT_EQ(frames_sent(), (std::vector<Bytes>{status_request, status_request}));
    EXPECT_EQ(logs->count(TraceLevel::Debug, "TX: 0x2 0x1 0x8b 0 0 0x3 0xf2 0xdc"), 2u);
    EXPECT_EQ(logs->count(TraceLevel::Debug, "timed out waiting for response"), 1u);
    EXPECT_EQ(logs->count(TraceLevel::Debug, "retry sending request"), 1u);
    const auto debug = logs->lines(TraceLevel::Debug);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), hex_dump("RX", reply).substr(0, hex_dump("RX", reply).size() - 1));
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
}

TEST_F(SerialDriverImplTest, SplitReplyIsReturnedAsItsFirstPart)
{
    sim->set_fault(sim::Target::image_controller(), sim::Fault::split_reply);
    const Bytes reply = driver->send(status_request, 115200);
    const Bytes whole = encode_pkt(1, 0x8B, sim::ControllerSimulator::default_image_status());
    EXPECT_EQ(reply, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    EXPECT_EQ(decode_pkt(reply), nullptr);
}

TEST_F(SerialDriverImplTest, ReplyAfterAPauseWithinTheLineTimeoutIsTaken)
{
    sim->set_fault(sim::Target::image_controller(), sim::Fault::delay, 300);
    EXPECT_NE(decode_pkt(driver->send(status_request, 115200)), nullptr);
    EXPECT_EQ(sim->frames().size(), 1u);
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
}

TEST_F(SerialDriverImplTest, LateReplyIsNoAnswerAndDoesNotPoisonTheNextExchange)
{
    // The reply comes well after the line's 1 s without a byte ended the read.
    sim->set_fault(sim::Target::image_controller(), sim::Fault::delay, 3000, 1);
    EXPECT_TRUE(driver->send(status_request, 115200).empty());
    EXPECT_EQ(logs->lines(TraceLevel::Error), std::vector<std::string>{"failed to receive response"});
    const Bytes late = encode_pkt(1, kvrp2::status_command, sim::ControllerSimulator::default_image_status());
    ASSERT_TRUE(sim->wait_for_unread_bytes(late.size())) << "the late reply never reached the port";

    // The next exchange asks something else and gets its own answer, not the
    // late one that waited at the port.
    const auto reply = decode_pkt(driver->send(encode_pkt(1, kvrp2::get_brightness_command), 115200));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->command, kvrp2::get_brightness_command);
    EXPECT_EQ(sim->unread_bytes(), 0u);
    EXPECT_EQ(logs->lines(TraceLevel::Error).size(), 1u);
}

TEST_F(SerialDriverImplTest, BroadcastWritesOnceAndReadsNothing)
{
    PrintBytes dump;
    const Bytes frame = encode_pkt(0, 0xA1, {0x63, 0x63, 0x63});
    driver->broadcast(frame, 38400);
    ASSERT_TRUE(sim->wait_for_frames(1)) << "the broadcast never reached the line";
    EXPECT_EQ(frames_sent(), std::vector<Bytes>{frame});
    EXPECT_EQ(sim->broadcast_levels(), (Bytes{0x63, 0x63, 0x63}));
    EXPECT_TRUE(logs->lines(TraceLevel::Debug).empty());
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
}

// Every entry below `path` with its type, size, modification time and, for a
// regular file, its content.
std::string disk_snapshot(const std::string& path)
{
    struct stat info
    {
    };
    if (lstat(path.c_str(), &info) != 0) {
        return path + " missing\n";
    }
    std::string out = path + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                      std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
    if (S_ISREG(info.st_mode)) {
        out += qm_test::read_bytes(path) + "\n";
    } else if (S_ISDIR(info.st_mode)) {
        const std::vector<std::string> names = qm_test::directory_entries(path);
        for (const auto& name : names) {
            out += disk_snapshot(path + "/" + name);
        }
    }
    return out;
}

TEST_F(SerialDriverImplTest, SilentDeviceExchangeEndsAfterTheAttemptInWhichGivingUpIsAsked)
{
    // However many retries are set, the exchange asks before each further
    // attempt and ends once the answer is yes; the first attempt is always
    // made.
    sim->set_fault(sim::Target::image_controller(), sim::Fault::silent);
    for (const int asked_before_yes : {0, 2}) {
        SCOPED_TRACE(asked_before_yes);
        sim->clear_frames();
        logs->clear();
        std::atomic<int> asked{0};
        serial_driver_impl giving_up(
            morsk::make_serial_driver(nullptr, tulvar::Seconds(15)),
            std::make_shared<give_way>([&asked, asked_before_yes] { return asked++ >= asked_before_yes; }));
        giving_up.init(sim->port(), 1000, 1000000);
        auto exchange =
            std::async(std::launch::async, [&] { return giving_up.send(status_request, 115200); });
        if (exchange.wait_for(qm_test::kHangGuard) != std::future_status::ready) {
            ADD_FAILURE() << "the exchange went on retrying";
            // An answer ends it, so that the test can go on.
            sim->set_fault(sim::Target::image_controller(), sim::Fault::none);
        }
        EXPECT_TRUE(exchange.get().empty());
        EXPECT_EQ(sim->frames().size(), static_cast<size_t>(asked_before_yes + 1));
        EXPECT_EQ(asked.load(), asked_before_yes + 1);
        EXPECT_EQ(logs->lines(TraceLevel::Error), std::vector<std::string>{"failed to receive response"});
        sim->set_fault(sim::Target::image_controller(), sim::Fault::silent);
    }
}

// An exchange that gave way keeps the attempts it made: the same request,
// sent next at the same speed, goes on with the attempts it has left, so a
// silent device is asked retries + 1 times in all. Once they are spent, or
// the device answered, the next exchange starts afresh; an exchange of
// another request in between leaves the count alone, and new port settings
// drop it.
TEST_F(SerialDriverImplTest, ExchangeThatGaveWayGoesOnWithTheAttemptsItHasLeft)
{
    bool waiting = false;
    const auto way = std::make_shared<give_way>(nullptr, [&waiting] { return waiting; });
    serial_driver_impl giving_way(morsk::make_serial_driver(nullptr, tulvar::Seconds(15)), way);
    giving_way.init(sim->port(), 1000, 2);
    // The same bytes at the clusters' speed ask cluster 1.
    for (const auto target : {sim::Target::image_controller(), sim::Target::cluster(1)}) {
        sim->set_fault(target, sim::Fault::silent, 0, -1, kvrp2::status_command);
    }
    const auto status_requests = [&] {
        std::size_t count = 0;
        for (const auto& frame : sim->frames()) {
            count += frame.bytes == status_request ? 1 : 0;
        }
        return count;
    };
    // Sends the status request, with a change waiting or not; the attempts
    // it made, and whether it was cut short.
    const auto exchange = [&](bool change_waiting, unsigned baud = 115200) {
        waiting = change_waiting;
        const std::size_t before = status_requests();
        EXPECT_TRUE(giving_way.send(status_request, baud).empty());
        return std::make_pair(status_requests() - before, way->take_cut_short());
    };
    using Made = std::pair<std::size_t, bool>;

    EXPECT_EQ(exchange(true), Made(1, true));
    EXPECT_EQ(exchange(true), Made(1, true));
    // The last attempt is never cut short, a change waiting or not: the
    // device counts as silent, and the next exchange asks it afresh.
    EXPECT_EQ(exchange(true), Made(1, false)) << "the last of three attempts";
    EXPECT_EQ(exchange(false), Made(3, false)) << "spent: a new exchange";

    EXPECT_EQ(exchange(true), Made(1, true));
    waiting = false;
    EXPECT_FALSE(
        giving_way.send(encode_pkt(kvrp2::image_address, kvrp2::get_brightness_command), 115200).empty());
    EXPECT_EQ(exchange(false), Made(2, false)) << "another request in between";

    // Each request keeps its own attempts: another one cut short in between
    // takes none of them.
    EXPECT_EQ(exchange(true), Made(1, true));
    EXPECT_EQ(exchange(true, 38400), Made(1, true));
    EXPECT_EQ(exchange(false), Made(2, false)) << "another request cut short in between";
    EXPECT_EQ(exchange(false, 38400), Made(2, false)) << "another speed";

    // Whether an exchange was cut short is of that exchange alone: the note
    // of one cut short, left untaken, is gone once the next begins, here one
    // whose last attempt goes unanswered with a change waiting.
    EXPECT_EQ(exchange(true, 38400), Made(1, true));
    EXPECT_EQ(exchange(true, 38400), Made(1, true));
    EXPECT_TRUE(giving_way.send(status_request, 115200).empty());
    EXPECT_EQ(exchange(true, 38400), Made(1, false)) << "the last attempt after another exchange cut short";

    // A new round of readings, or new port settings, start afresh.
    EXPECT_EQ(exchange(true), Made(1, true));
    way->forget_kept_attempts();
    EXPECT_EQ(exchange(false), Made(3, false)) << "a new round";

    EXPECT_EQ(exchange(true), Made(1, true));
    giving_way.init(sim->port(), 1000, 1);
    EXPECT_EQ(exchange(false), Made(2, false)) << "new settings";
}

TEST_F(SerialDriverImplTest, PortThatCannotBeOpenedMakesNoAttempt)
{
    PrintBytes dump;
    const qm_test::TempDir dir("devices_tests");
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("config.txt");
    qm_test::write_bytes(file, "keep me");
    const std::string folder = dir.file("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string before = disk_snapshot(dir.path());

    // Whatever a client may store as the port name.
    const std::string ports[] = {"/nonexistent/ttyUSB9", file, std::string(), "?", "#", "%", "&", " ",
                                 "a b c", "\xff\xfe\x80", "line\nbreak", std::string(4096, 'x'), folder, fifo,
                                 "/dev/null", "tty", "tty/../.." + file,
                                 // The simulator's own port, named with more after a NUL byte.
                                 sim->port() + std::string(1, '\0') + "x"};
    for (const std::string& port : ports) {
        logs->clear();
        driver->init(port, 1000, 2);
        EXPECT_TRUE(driver->send(status_request, 115200).empty()) << port;
        driver->broadcast(status_request, 38400);
        // The logger drops trailing white space, and the empty name's space.
        const std::string line = tulvar::trim_right("unable to open serial port " + port);
        EXPECT_EQ(logs->lines(TraceLevel::Error), (std::vector<std::string>{line, line})) << port;
        EXPECT_TRUE(logs->lines(TraceLevel::Debug).empty()) << port;
    }
    EXPECT_EQ(qm_test::read_bytes(file), "keep me");
    EXPECT_EQ(disk_snapshot(dir.path()), before);
    EXPECT_TRUE(sim->frames().empty());
}

TEST_F(SerialDriverImplTest, InitSwitchesTheNextExchangeToTheNewPort)
{
    sim::ControllerSimulator other(1);
    ASSERT_TRUE(other.ok());
    driver->init(other.port(), 1000, 0);
    EXPECT_FALSE(driver->send(status_request, 115200).empty());
    EXPECT_EQ(other.frames().size(), 1u);
    EXPECT_TRUE(sim->frames().empty());
}

} // namespace
