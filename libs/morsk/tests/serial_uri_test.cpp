/*
 * Checks the round trip between serial settings and rs232 URIs. make_uri puts the port name,
 * percent-encoded, in the host and writes six query keys in a fixed order. config_from_uri reads
 * them back, filling absent or unreadable values with defaults and a caller-given timeout. A
 * driver made from such a URI opens with its settings, and a later open with explicit settings
 * replaces the URI.
 */
#include "morsk/serial_driver.h"
#include "morsk/serial_uri.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <termios.h>

namespace {

// Keys in the order visit_query walks them, so a test can check the order make_uri writes them in.
std::vector<std::string> query_keys(const tulvar::Uri& uri)
{
    std::vector<std::string> keys;
    uri.visit_query([&](const std::string& key, const tulvar::Uri::QueryValue&) { keys.push_back(key); });
    return keys;
}

// One string per config, with enums as their numbers, so two configs compare in a single check and
// a mismatch prints readably.
std::string describe(const morsk::SerialConfig& c)
{
    return c.port + " " + std::to_string(c.baud) + " " + std::to_string(c.timeout) + " " +
           std::to_string(c.databits) + " " + std::to_string(static_cast<int>(c.parity)) + " " +
           std::to_string(static_cast<int>(c.stopbits)) + " " +
           std::to_string(static_cast<int>(c.flowcontrol));
}

TEST(SerialUri, WritesEverySettingInOrder)
{
    const auto uri = morsk::make_uri("/dev/ttyUSB0", 38400, 1000, 8, morsk::Parity::even,
                                     morsk::StopBits::two, morsk::FlowControl::rts_toggle);
    ASSERT_NE(uri, nullptr);
    // Slashes in the port travel as %2f; the timeout text comes from Milliseconds::to_string, so
    // it is built the same way here rather than spelled out.
    EXPECT_EQ(uri->text(), "rs232://%2fdev%2fttyUSB0?baud=38400&databits=8&parity=even&stopbits=2"
                           "&flowcontrol=rtstoggle&timeout=" +
                               tulvar::Milliseconds(1000).to_string(0));
    EXPECT_EQ(uri->host(), "/dev/ttyUSB0");
    EXPECT_EQ(query_keys(*uri),
              (std::vector<std::string>{"baud", "databits", "parity", "stopbits", "flowcontrol", "timeout"}));

    // The fallback timeout 5 goes unused because the URI carries timeout=1000.
    EXPECT_EQ(describe(morsk::config_from_uri(*uri, 5)),
              describe({"/dev/ttyUSB0", 38400, 1000, 8, morsk::Parity::even, morsk::StopBits::two,
                        morsk::FlowControl::rts_toggle}));
}

TEST(SerialUri, ReadsDefaultsAndUnknownTexts)
{
    // With no query at all, every setting takes its default and the timeout is the fallback 250.
    EXPECT_EQ(describe(morsk::config_from_uri(*tulvar::make_uri("rs232://%2fdev%2fttyS1"), 250)),
              describe({"/dev/ttyS1", 9600, 250, 8, morsk::Parity::none, morsk::StopBits::one,
                        morsk::FlowControl::none}));

    // The writer's spelling of rts enable reads back as no flow control.
    const auto written = morsk::make_uri("/dev/ttyS1", 9600, 0, 8, morsk::Parity::none, morsk::StopBits::one,
                                         morsk::FlowControl::rts_enable);
    EXPECT_EQ(morsk::config_from_uri(*written, 0).flowcontrol, morsk::FlowControl::none);
    // Stop bits 3 fall back to one, and a timeout that is no number reads as 0 rather than the
    // fallback 250; the spelling rtsenable reads as rts_enable.
    const auto config = morsk::config_from_uri(
        *tulvar::make_uri("rs232://x?parity=odd&stopbits=3&flowcontrol=rtsenable&timeout=soon"), 250);
    EXPECT_EQ(config.parity, morsk::Parity::odd);
    EXPECT_EQ(config.stopbits, morsk::StopBits::one);
    EXPECT_EQ(config.flowcontrol, morsk::FlowControl::rts_enable);
    EXPECT_EQ(config.timeout, 0u);
}

TEST(SerialUri, AnyPortNameReadsBackUnchanged)
{
    // Names holding URI delimiters, percent signs, bytes that are not UTF-8, a line break and very
    // long runs, each of which must come back as written.
    const std::string names[] = {
        "/dev/ttyACM0",
        "ttyS0",
        "",
        "?",
        "#",
        "%",
        "%2f",
        "&",
        "+",
        "=",
        "a b ",
        "x?baud=300",
        "x#y",
        "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
        "[::1]",
        "user@host:85",
        "\xff\xfe\x80",
        "caf\xc3\xa9",
        "line\nbreak",
        std::string(4096, 'A'),
        std::string(1000, '/'),
    };
    for (const auto& name : names) {
        const auto uri = morsk::make_uri(name, 38400, 1000, 8, morsk::Parity::even, morsk::StopBits::two,
                                         morsk::FlowControl::rts_toggle);
        ASSERT_NE(uri, nullptr) << name;
        EXPECT_EQ(uri->scheme(), "rs232") << name;
        EXPECT_EQ(uri->host(), name);
        EXPECT_EQ(query_keys(*uri), (std::vector<std::string>{"baud", "databits", "parity", "stopbits",
                                                              "flowcontrol", "timeout"}))
            << name;
        EXPECT_EQ(describe(morsk::config_from_uri(*uri, 5)),
                  describe({name, 38400, 1000, 8, morsk::Parity::even, morsk::StopBits::two,
                            morsk::FlowControl::rts_toggle}));
    }
    // The reading of a URI ends at a NUL byte, so such a name gets no URI.
    EXPECT_EQ(morsk::make_uri(std::string("/dev/ttyS0\0x", 12), 9600, 0, 8, morsk::Parity::none,
                              morsk::StopBits::one, morsk::FlowControl::none),
              nullptr);
}

TEST(SerialUri, DriverOpensWithTheSettingsOfItsUri)
{
    morsk::testing::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const auto uri = morsk::make_uri(pty.slave_path(), 57600, 2000, 8, morsk::Parity::none,
                                     morsk::StopBits::one, morsk::FlowControl::none);
    // The driver hands back the same URI pointer it was given.
    auto driver = morsk::make_serial_driver(uri, tulvar::Seconds(15));
    EXPECT_EQ(driver->uri(), uri);
    // Open with no arguments takes baud 57600 and timeout 2000 from the URI.
    ASSERT_TRUE(driver->open());
    EXPECT_EQ(pty.slave_baud(), 57600u);
    EXPECT_EQ(driver->timeout(), tulvar::Milliseconds(2000));
    driver->close();

    std::string host = pty.slave_path();
    // Encoded as upper-case %2F, unlike the %2f make_uri writes, so the open below shows the
    // reader takes either case.
    for (size_t at; (at = host.find('/')) != std::string::npos;) {
        host.replace(at, 1, "%2F");
    }
    auto plain = morsk::make_serial_driver(tulvar::make_uri("rs232://" + host), tulvar::Seconds(15));
    ASSERT_TRUE(plain->open());
    // With no query the line gets the default 9600, and the timeout falls back to the 15 s the
    // driver was made with.
    EXPECT_EQ(pty.slave_baud(), 9600u);
    EXPECT_EQ(plain->timeout(), tulvar::Seconds(15));
    // Opening with settings replaces the URI.
    plain->close();
    ASSERT_TRUE(plain->open(pty.slave_path(), 115200, 100, 8, morsk::Parity::none, morsk::StopBits::one,
                            morsk::FlowControl::none));
    EXPECT_EQ(plain->uri()->query<unsigned>("baud", 0), 115200u);

    // Without a URI there is nothing to take settings from, so open with no arguments fails.
    EXPECT_FALSE(morsk::make_serial_driver(nullptr, tulvar::Seconds(15))->open());
}

} // namespace
