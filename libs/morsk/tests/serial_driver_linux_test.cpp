#include "morsk/internal/line_settings.h"
#include "morsk/internal/terminal.h"
#include "morsk/serial_driver.h"
#include "morsk/serial_driver_linux.h"
#include "pty_pair.h"
#include "qm_test/file_bytes.h"
#include "qm_test/hang_guard.h"
#include "qm_test/held_step.h"
#include "qm_test/system_call.h"
#include "qm_test/temp_dir.h"
#include "qm_test/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

class SerialDriver : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()) << pty.error(); }

    bool open_at(uint32_t baud, morsk::FlowControl flow = morsk::FlowControl::none)
    {
        return driver->open(pty.slave_path(), baud, 1000, 8, morsk::Parity::none, morsk::StopBits::one, flow);
    }

    termios slave_settings() const
    {
        termios t{};
        tcgetattr(pty.slave(), &t);
        return t;
    }

    // What the master end reads: the first `count` bytes, waited for as long
    // as they take, and any that follow them within a moment, so that more
    // bytes than were written show.
    Bytes read_master(size_t count) const
    {
        Bytes bytes;
        pollfd p{pty.master(), POLLIN, 0};
        while (poll(&p, 1, bytes.size() < count ? qm_test::kHangGuardMs : 50) == 1) {
            uint8_t buf[256];
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buf, buf + n);
        }
        return bytes;
    }

    void write_master(const Bytes& bytes) const
    {
        ASSERT_EQ(::write(pty.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    morsk::testing::PtyPair pty;
    std::shared_ptr<morsk::SerialDriver> driver = morsk::make_serial_driver(nullptr, tulvar::Seconds(15));
};

TEST_F(SerialDriver, OpensRawLineAtTheGivenSpeed)
{
    ASSERT_TRUE(open_at(115200));
    EXPECT_TRUE(driver->is_open());
    EXPECT_EQ(pty.slave_baud(), 115200u);
    const termios t = slave_settings();
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 10);
    EXPECT_EQ(driver->timeout(), tulvar::Milliseconds(1000));
}

TEST_F(SerialDriver, UnknownSpeedsFallBackTo9600)
{
    for (uint32_t baud : {9600u, 12345u, 0u, 38400u}) {
        ASSERT_TRUE(open_at(baud));
        EXPECT_EQ(pty.slave_baud(), baud == 38400u ? 38400u : 9600u) << baud;
        driver->close();
    }
}

// A pseudo-terminal forces 8 data bits without parity, so the character
// format is checked on the settings the driver applies.
TEST(SerialLineSettings, CharacterFormatAndHardwareFlowControl)
{
    termios base{};
    base.c_cflag = CS5 | PARENB | HUPCL;
    base.c_iflag = ICRNL | IXON;
    base.c_oflag = OPOST;
    base.c_lflag = ICANON | ECHO;

    morsk::SerialConfig config{
        "x", 19200, 100, 7, morsk::Parity::odd, morsk::StopBits::two, morsk::FlowControl::rts_handshake};
    termios t = morsk::internal::line_settings(base, config);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL | CREAD | CLOCAL),
              static_cast<tcflag_t>(PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL | CREAD | CLOCAL));
    EXPECT_EQ(t.c_iflag | t.c_oflag | t.c_lflag, 0u);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));

    config = {"x", 1800, 100, 9, morsk::Parity::even, morsk::StopBits::one, morsk::FlowControl::rts_enable};
    t = morsk::internal::line_settings(base, config);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS), static_cast<tcflag_t>(PARENB));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B1800));

    config.databits = 5;
    config.parity = morsk::Parity::none;
    config.flowcontrol = morsk::FlowControl::rts_toggle;
    t = morsk::internal::line_settings(base, config);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS5));
    EXPECT_EQ(t.c_cflag & (PARENB | CRTSCTS), static_cast<tcflag_t>(CRTSCTS));
}

TEST_F(SerialDriver, PseudoTerminalWithoutModemLinesStillOpens)
{
    // A pseudo-terminal refuses the modem-line calls; the port is usable all
    // the same, and the lines read as lowered.
    ASSERT_TRUE(open_at(38400, morsk::FlowControl::rts_enable));
    EXPECT_FALSE(driver->dtr());
    EXPECT_FALSE(driver->rts());
    EXPECT_FALSE(driver->cts());
    EXPECT_EQ(driver->set_dtr(true), -1);
    EXPECT_EQ(driver->write({0x55}), 1u);
    EXPECT_EQ(read_master(1), Bytes{0x55});
}

TEST_F(SerialDriver, CloseRestoresTheLineSettingsAndFailedOpenLeavesItClosed)
{
    const unsigned before = pty.slave_baud();
    ASSERT_NE(before, 57600u);
    ASSERT_TRUE(open_at(57600));
    EXPECT_TRUE(driver->close());
    EXPECT_FALSE(driver->is_open());
    EXPECT_EQ(pty.slave_baud(), before);
    EXPECT_TRUE(driver->close());

    EXPECT_FALSE(
        driver->open("", 9600, 0, 8, morsk::Parity::none, morsk::StopBits::one, morsk::FlowControl::none));
    EXPECT_FALSE(driver->is_open());
    EXPECT_FALSE(driver->open("/nonexistent/tty", 9600, 0, 8, morsk::Parity::none, morsk::StopBits::one,
                              morsk::FlowControl::none));
    EXPECT_FALSE(driver->is_open());
}

TEST(SerialPortName, NameWithoutSlashIsUnderDevTty)
{
    EXPECT_EQ(morsk::internal::device_path("ACM0"), "/dev/ttyACM0");
    EXPECT_EQ(morsk::internal::device_path("S0"), "/dev/ttyS0");
    EXPECT_EQ(morsk::internal::device_path("/dev/ttyUSB1"), "/dev/ttyUSB1");

    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        // A name typed as the device's own name is not prefixed twice.
        {"ttyS0", "/dev/ttyS0"},
        {"ttyUSB1", "/dev/ttyUSB1"},
        {"ttyACM0", "/dev/ttyACM0"},
        // "tty" alone names no port; it never becomes the controlling terminal.
        {"tty", "/dev/ttytty"},
        {"TTYS0", "/dev/ttyTTYS0"},
        {"S0tty", "/dev/ttyS0tty"},
        {"../sda", "/dev/tty../sda"},
        {"", "/dev/tty"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(morsk::internal::device_path(c.name), c.path) << c.name;
    }
}

TEST_F(SerialDriver, NameBeginningWithTtyOpensTheDeviceOfThatNameUnderDev)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a device name under /dev";
    }
    const std::string name = "ttyqm4420test" + std::to_string(getpid());
    const std::string link = "/dev/" + name;
    ASSERT_EQ(symlink(pty.slave_path().c_str(), link.c_str()), 0) << link;
    const bool opened = driver->open(name, 57600, 1000, 8, morsk::Parity::none, morsk::StopBits::one,
                                     morsk::FlowControl::none);
    const unsigned baud = pty.slave_baud();
    driver->close();
    unlink(link.c_str());
    EXPECT_TRUE(opened);
    EXPECT_EQ(baud, 57600u);
}

// The number of descriptors the process holds.
size_t open_descriptors()
{
    return qm_test::directory_entries("/proc/self/fd").size();
}

TEST_F(SerialDriver, RegularFileIsRefusedAndLeftUnchanged)
{
    const qm_test::TempDir dir("morsk_tests");
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("not-a-port");
    const std::string content = "precious data\n";
    qm_test::write_bytes(file, content);
    struct stat before
    {
    };
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    const size_t descriptors = open_descriptors();
    EXPECT_FALSE(driver->open(file, 115200, 1000, 8, morsk::Parity::none, morsk::StopBits::one,
                              morsk::FlowControl::none));
    EXPECT_FALSE(driver->is_open());
    EXPECT_EQ(open_descriptors(), descriptors); // the file was closed again
    EXPECT_THROW(driver->write({0x02, 0x01}), std::logic_error);

    EXPECT_EQ(qm_test::read_bytes(file), content);
    struct stat after
    {
    };
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(SerialDriver, OnlyATerminalOpensAndOnlyByItsWholeName)
{
    const qm_test::TempDir dir("morsk_tests");
    ASSERT_FALSE(dir.path().empty());
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const size_t descriptors = open_descriptors();
    for (const std::string& port : {fifo, dir.path(), std::string("/dev/null"),
                                    // The simulated port itself, named with more after a NUL byte.
                                    pty.slave_path() + std::string(1, '\0') + "x"}) {
        EXPECT_FALSE(driver->open(port, 115200, 1000, 8, morsk::Parity::none, morsk::StopBits::one,
                                  morsk::FlowControl::none))
            << port;
        EXPECT_FALSE(driver->is_open()) << port;
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_NE(pty.slave_baud(), 115200u);
}

TEST(TerminalLine, DeviceNumberDecidesFromTheDriversTable)
{
    // As /proc/tty/drivers lists them.
    const std::string drivers = "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                                "/dev/console         /dev/console    5       1 system:console\n"
                                "/dev/ptmx            /dev/ptmx       5       2 system\n"
                                "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
                                "acm                  /dev/ttyACM   166 0-255 serial\n"
                                "serial               /dev/ttyS       4 64-111 serial\n"
                                "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                                "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
                                "unknown              /dev/tty        4 1-63 console\n";
    const struct
    {
        unsigned major_number;
        unsigned minor_number;
        bool line;
    } cases[] = {
        {4, 64, true},     {4, 111, true},   {4, 112, false},    {166, 0, true}, {166, 255, true},
        {166, 256, false}, {136, 7, true},   {136, 70000, true}, {4, 1, true},   {1, 3, false},
        {1, 5, false},     {10, 130, false}, {5, 0, false},      {5, 1, false},  {5, 2, false},
        {4, 0, false},     {128, 3, false},  {0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(morsk::internal::is_terminal_line(makedev(c.major_number, c.minor_number), drivers), c.line)
            << c.major_number << ":" << c.minor_number;
    }
    EXPECT_FALSE(morsk::internal::is_terminal_line(makedev(4, 64), ""));
    EXPECT_FALSE(morsk::internal::is_terminal_line(makedev(4, 64), "garbage line\n"));
}

TEST_F(SerialDriver, OnlyTerminalLinesAreNamedAsSuch)
{
    EXPECT_TRUE(morsk::internal::names_terminal_line(pty.slave_path()));
    for (const char* path : {"/dev/null", "/dev/zero", "/dev/tty", "/dev/ptmx", "/", "/no/such/device"}) {
        EXPECT_FALSE(morsk::internal::names_terminal_line(path)) << path;
    }
}

TEST_F(SerialDriver, CharacterDevicesThatAreNoTerminalAreNeverOpened)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make device nodes";
    }
    // Nodes of the test's own for /dev/null and /dev/zero, so that nothing
    // else opens them while they are watched; the kernel reports every open
    // of a watched node.
    const qm_test::TempDir dir("morsk_tests");
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    const auto opens_seen = [watcher] {
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(watcher, events, sizeof events);
        return n > 0;
    };
    for (const auto& [name, device] : {std::pair<const char*, dev_t>{"null", makedev(1, 3)},
                                       std::pair<const char*, dev_t>{"zero", makedev(1, 5)}}) {
        const std::string node = dir.file(name);
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, device), 0) << node;
        ASSERT_GE(inotify_add_watch(watcher, node.c_str(), IN_OPEN), 0) << node;
        EXPECT_FALSE(driver->open(node, 115200, 1000, 8, morsk::Parity::none, morsk::StopBits::one,
                                  morsk::FlowControl::none))
            << node;
        EXPECT_FALSE(opens_seen()) << node << " was opened";
        // The watch does see an open.
        const int fd = ::open(node.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << node;
        ::close(fd);
        EXPECT_TRUE(opens_seen()) << node;
    }
    ::close(watcher);
}

// The file-status flags of each descriptor of the process open on `path`.
std::vector<long> status_flags_of_descriptors_on(const std::string& path)
{
    std::vector<long> flags;
    for (const std::string& fd : qm_test::directory_entries("/proc/self/fd")) {
        char target[256] = {};
        if (readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1) <= 0 || path != target) {
            continue;
        }
        std::ifstream info("/proc/self/fdinfo/" + fd);
        for (std::string key; info >> key;) {
            if (key == "flags:") {
                std::string octal;
                info >> octal;
                flags.push_back(std::stol(octal, nullptr, 8));
            }
        }
    }
    return flags;
}

TEST_F(SerialDriver, OpenedPortBlocks)
{
    // The port is opened without waiting for a carrier, but its transfers must
    // wait for bytes: the descriptor blocks.
    const size_t before = status_flags_of_descriptors_on(pty.slave_path()).size();
    ASSERT_TRUE(open_at(115200));
    const auto flags = status_flags_of_descriptors_on(pty.slave_path());
    ASSERT_EQ(flags.size(), before + 1);
    for (long f : flags) {
        EXPECT_EQ(f & O_NONBLOCK, 0) << std::oct << f;
    }
}

TEST_F(SerialDriver, OpensThroughASymbolicLinkToTheDevice)
{
    // Ports are often named by links such as /dev/serial/by-id/...
    const qm_test::TempDir dir("morsk_tests");
    const std::string link = dir.file("usb-port");
    ASSERT_EQ(symlink(pty.slave_path().c_str(), link.c_str()), 0);
    ASSERT_TRUE(driver->open(link, 115200, 1000, 8, morsk::Parity::none, morsk::StopBits::one,
                             morsk::FlowControl::none));
    EXPECT_EQ(pty.slave_baud(), 115200u);
}

TEST_F(SerialDriver, WritesAndReadsBytes)
{
    ASSERT_TRUE(open_at(115200));
    const Bytes frame = {0x02, 0x01, 0x8B, 0x00, 0x00, 0x03, 0xF2, 0xDC};
    EXPECT_EQ(driver->write(frame), frame.size());
    EXPECT_EQ(read_master(frame.size()), frame);

    Bytes reply(20);
    for (size_t i = 0; i < reply.size(); ++i) {
        reply[i] = static_cast<uint8_t>(i);
    }
    write_master(reply);
    EXPECT_EQ(driver->read(8), Bytes(reply.begin(), reply.begin() + 8));
    EXPECT_EQ(driver->read(0), Bytes(reply.begin() + 8, reply.end()));
}

TEST_F(SerialDriver, ReadOnSilentLineEndsByItselfWithNothing)
{
    ASSERT_TRUE(open_at(38400));
    // Far beyond the line's 1 s without a byte: only the line can end this read.
    driver->set_transfer_wait({std::chrono::milliseconds(10), 6000});
    EXPECT_TRUE(driver->read(0).empty());
    // The read ended and was not given up: a given-up read would still run and
    // take the next byte.
    write_master({0x33});
    EXPECT_EQ(driver->read(0), Bytes{0x33});
}

// A driver that counts its collections: the blocking read and write collect
// once after each pause.
class CountingDriver : public morsk::SerialDriverLinux
{
public:
    CountingDriver() : SerialDriverLinux(nullptr, tulvar::Seconds(15)) {}
    void update(unsigned flags) override
    {
        ++updates;
        SerialDriverLinux::update(flags);
    }
    int updates = 0;
};

TEST_F(SerialDriver, BlockingReadAndWriteGiveUpAfterTheirPauses)
{
    CountingDriver counting;
    const morsk::TransferWait standard = counting.transfer_wait();
    EXPECT_EQ(standard.pause, std::chrono::milliseconds(10));
    EXPECT_EQ(standard.pauses, 1500); // 15 s

    ASSERT_TRUE(counting.open(pty.slave_path(), 115200, 1000, 8, morsk::Parity::none, morsk::StopBits::one,
                              morsk::FlowControl::none));
    counting.set_transfer_wait({std::chrono::milliseconds(1), 3});
    // A line that ends a read only with a byte: the read cannot end by itself.
    termios t = slave_settings();
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);
    EXPECT_TRUE(counting.read(0).empty());
    EXPECT_EQ(counting.updates, 3);
    write_master({0x33}); // lets the given-up read end

    // Far more than the pseudo-terminal holds while nobody reads it: the write
    // cannot end by itself either.
    EXPECT_EQ(counting.write(Bytes(256 * 1024, 0x55)), 0u);
    EXPECT_EQ(counting.updates, 6);

    // Closing waits for both given-up transfers; draining the line lets the
    // write end.
    std::atomic<bool> closed{false};
    std::thread drain([&] {
        uint8_t buf[4096];
        while (!closed) {
            pollfd p{pty.master(), POLLIN, 0};
            if (poll(&p, 1, 10) == 1) {
                (void)::read(pty.master(), buf, sizeof buf);
            }
        }
    });
    EXPECT_TRUE(counting.close());
    closed = true;
    drain.join();
    EXPECT_FALSE(counting.is_open());
}

TEST_F(SerialDriver, OpenDiscardsInputThatArrivedBefore)
{
    write_master({0x11, 0x22});
    ASSERT_TRUE(pty.wait_for_slave_unread(2, qm_test::kHangGuard)) << "the input never reached the port";
    ASSERT_TRUE(open_at(115200));
    write_master({0x33});
    EXPECT_EQ(driver->read(0), Bytes{0x33});
}

TEST_F(SerialDriver, ReadAndWriteOnClosedPortThrow)
{
    try {
        driver->read(0);
        FAIL() << "read did not throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "serial port must be opened before reading");
    }
    ASSERT_TRUE(open_at(9600));
    driver->close();
    try {
        driver->write({1});
        FAIL() << "write did not throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "serial port must be opened before writing");
    }
}

// Whether a thread of this process stands in a read of the file at `path`
// (the platform's asynchronous I/O reads a terminal with pread, and with read
// once pread is refused).
bool read_under_way(const std::string& path)
{
    for (const pid_t tid : qm_test::threads_of(::getpid())) {
        const auto call = qm_test::system_call_of(tid);
        if (!call || (call->number != SYS_read && call->number != SYS_pread64)) {
            continue;
        }
        char target[256] = {};
        const std::string descriptor = "/proc/self/fd/" + std::to_string(call->arguments[0]);
        const ssize_t length = ::readlink(descriptor.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)) == path) {
            return true;
        }
    }
    return false;
}

TEST_F(SerialDriver, CloseCollectsATransferStillRunning)
{
    ASSERT_TRUE(open_at(115200));
    // A line that ends a read only with a byte: the read below runs until the
    // test writes one.
    termios t = slave_settings();
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);
    auto request = driver->make_read();
    ASSERT_TRUE(driver->issue(request));
    // Until an I/O thread has taken it, the read could still be cancelled
    // and close would find nothing running.
    ASSERT_TRUE(qm_test::wait_until([&] { return read_under_way(pty.slave_path()); }))
        << "no thread ever stood in the read of the port";

    // The byte that ends the read comes only once close waits for it, or has
    // returned without waiting.
    qm_test::TryingThread closing([&] { EXPECT_TRUE(driver->close()); });
    ASSERT_TRUE(closing.wait_blocked_or_done()) << "close neither waited nor returned";
    const bool returned_before_the_read_ended = closing.done();
    const auto byte_written = Clock::now();
    write_master({0x5A});
    closing.join();
    EXPECT_FALSE(returned_before_the_read_ended) << "close left the read still running";
    // Close went on as soon as the read ended. A close that missed the end
    // would wait out all its rounds, 20 of 500 ms (10 s): the bound sits just
    // under that, to tell the two apart.
    EXPECT_LT(Clock::now() - byte_written, std::chrono::seconds(9));
    EXPECT_TRUE(request->done());
    EXPECT_EQ(request->data(), Bytes{0x5A});
    EXPECT_FALSE(driver->is_open());
}

} // namespace
