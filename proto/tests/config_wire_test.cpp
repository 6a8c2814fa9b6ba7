// Wire bytes of the controller configuration schema: every case is checked
// through the generated classes and, independently of them, through protoc
// reading config.proto itself.
#include "config.pb.h"
#include "qm_test/command_output.h"
#include "qm_test/file_bytes.h"
#include "qm_test/temp_dir.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace {

// A message in wire format and as protobuf text (one line; unknown fields
// appear under their numbers).
struct WireCase
{
    // Looked up as "Zcf." plus this name.
    const char* type; // without the package
    // Upper-case bytes separated by single spaces, exactly the form hex_of writes, because the two
    // are compared as strings.
    const char* hex;
    // Already in the form that one_line gives the printer's output.
    const char* text;
};

// clang-format off
const WireCase wire_cases[] = {
    {"Event", "", ""},
    {"Event", "28 04", "trace_level: Warning"},
    {"Event", "28 03", "trace_level: Info"},
    {"Event", "08 0A", "1: 10"},
    {"Event", "28 07", "5: 7"},
    {"Event", "0A 00", "1: \"\""},
    {"Event", "28 04 30 01", "trace_level: Warning 6: 1"},
    {"EventList", "0A 02 28 04 0A 00", "event { trace_level: Warning } event { }"},
    {"Config", "08 01", "version: 1"},
    {"Config", "08 01 5A 00", "version: 1 rtd { }"},
    {"Config", "08 01 82 01 00 88 01 01 90 01 03 98 01 05 A2 01 00 A8 01 01 B2 01 00",
     "version: 1 feature_flags { } reset_required: true trace_level: Info "
     "deprecated_scheduling_initial_cutoff: 5 scheduling { } flush_required: true sync { }"},
    {"Config", "08 01 90 01 07", "version: 1 18: 7"},
    {"NetworkDevice", "18 01", "deprecated_version_1_dhcp_enable: true"},
    {"Dns", "1A 02 08 01 1A 03 12 01 61", "address { number: 1 } address { address: \"a\" }"},
    {"Sensor", "08 01", "1: 1"},
    {"TempSensor", "1D 00 00 C0 3F", "offset: 1.5"},
    {"TempSensor", "08 02", "type: Controller"},
    {"TempSensor", "08 03", "1: 3"},
    {"Client", "08 08", "type: Ntp"},
    {"Client", "08 09", "1: 9"},
    {"Client", "32 00", "amalgo { }"},
    {"Client", "08 08 2A 00", "type: Ntp ozzicom { }"},
    {"AmalgoClient", "10 88 27", "max_reconnect_delay_milliseconds: 5000"},
    {"AmalgoClient", "18 01", "auto_discover_servers: true"},
    {"NtpClient", "0A 00", "refresh_interval: \"\""},
    {"NtcipService", "10 00", "lcd_menus_enabled: false"},
    {"NtcipService", "10 01", "lcd_menus_enabled: true"},
    {"Service", "08 0C 10 03 18 01", "type: Web number: 3 enabled: true"},
    {"Service", "22 06 08 01 22 02 18 08", "transport { type: Serial serial { data_bits: 8 } }"},
    {"Service", "08 0D", "type: Layout"},
    {"Service", "08 0E", "1: 14"},
    {"IpTransport", "08 07", "1: 7"},
    {"IpTransport", "08 FF FF FF FF FF FF FF FF FF 01", "1: 18446744073709551615"},
    {"IpTransport", "08 02 1A 00 2A 00 42 00", "type: Udp ftp { } udp { } http { }"},
    {"SerialTransport", "20 04", "parity: Space"},
    {"SerialTransport", "20 05", "4: 5"},
    {"HttpTransport", "10 02", "2: 2"},
    {"TransportInfo", "08 02", "1: 2"},
    {"FtpTransport", "08 FF FF FF FF FF FF FF FF FF 01", "port: -1"},
    {"HttpTransport", "08 FF FF FF FF FF FF FF FF FF 01", "port: -1"},
    {"UdpTransport", "08 FF FF FF FF 0F", "port: 4294967295"},
    {"Output", "08 01", "1: 1"},
    {"DisplayOutput", "38 02", "7: 2"},
    {"DisplayOutput", "40 03", "8: 3"},
    {"DisplayOutput", "32 04 08 3C 10 01", "refresh { numerator: 60 denominator: 1 }"},
    {"DisplayOutput", "52 04 08 3C 10 01", "fps { numerator: 60 denominator: 1 }"},
    {"DisplayOutput", "0A 00 0A 00 12 00 1A 00",
     "dimming_setting { } dimming_setting { } resolution { } sign { }"},
    {"DimmingSetting", "10 02", "2: 2"},
    {"DimmingSetting", "10 01 2D 00 00 48 42", "mode: Manual manual_level: 50"},
    {"Resolution", "08 08 10 10", "height: 8 width: 16"},
    {"ViewInfo.Rect", "08 FF FF FF FF FF FF FF FF FF 01", "left: -1"},
    {"Viewport", "0A 00 0A 00 12 00", "view { } view { } meta { }"},
    {"Sign", "10 02", "boot_sequence: None"},
    {"Sign", "68 02", "config_edit_mode: Striped"},
    {"Sign", "10 03", "2: 3"},
    {"Sign", "2A 08 08 01 10 02 18 03 20 04", "rect { top: 1 left: 2 height: 3 width: 4 }"},
    {"Sign", "2A 00", "rect { }"},
    {"Sign", "42 02 48 01", "comm_timeout { mode: Continuous }"},
    {"Sign", "4A 02 48 01", "default_content { mode: Continuous }"},
    {"Sign.SignColor", "08 18 12 01 72 12 01 67", "depth: 24 color: \"r\" color: \"g\""},
    {"PlayOption", "48 05", "9: 5"},
    {"PlayOption", "38 FF FF FF FF FF FF FF FF FF 01", "trim_in: -1"},
    {"Process", "30 00", "managed_start: false"},
    {"Process", "30 01", "managed_start: true"},
    {"Process", "08 FF FF FF FF FF FF FF FF FF 01 38 FF FF FF FF FF FF FF FF FF 01", "number: -1 memory_cap: -1"},
    {"DataSource", "08 FF FF FF FF FF FF FF FF FF 01", "number: -1"},
    {"ColorMap", "0A 03 08 FF 01", "from { red: 255 }"},
    {"Rtd", "0A 00 12 00 1A 00", "color_map { } sign_map { } data_source { }"},
    {"Watchdog", "0A 00 12 00", "process { } scheduled_restart { }"},
    {"ScheduledRestart", "10 7F", "days_of_week_bitmask: 127"},
    {"ScheduledRestart", "10 FF 01", "days_of_week_bitmask: 255"},
    {"DataLoggingSource", "08 01", "type: Zcf"},
    {"DataLoggingSource", "08 02", "1: 2"},
    {"DataLoggingSource", "10 01 1A 01 61 1A 01 62 22 00 2A 00",
     "enabled: true field: \"a\" field: \"b\" pelx { } zcf { }"},
    {"FeatureFlags", "28 E8 07", "html_ready_timeout: 1000"},
    {"FeatureFlags", "60 FF FF FF FF FF FF FF FF FF 01", "html_debugger_port: -1"},
    {"FeatureFlags", "C2 01 05 61 75 64 69 6F", "ffmpeg_reference_clock: \"audio\""},
    {"FeatureFlags", "80 01 01", "shrink_to_fit: true"},
    {"FeatureFlags", "08 01 D0 01 00", "core_dump: true tkrl2_stand_alone: false"},
    {"FeatureFlags", "EA 01 00", "ffmpeg_hardware_decoding: \"\""},
    {"Scheduling", "2A 01 75", "deprecated_url: \"u\""},
    {"Schema", "0A 00 0A 00", "time_zone { } time_zone { }"},
    {"Sync", "10 FB FF FF FF FF FF FF FF FF 01", "manual_correction: -5"},
    {"Sync", "0A 04 08 3C 10 01", "frequency { numerator: 60 denominator: 1 }"},
    {"Sync", "2A 04 08 3C 10 01", "present_tolerance { numerator: 60 denominator: 1 }"},
    {"RestoreConfig", "08 01", "set_name_and_network: true"},
    {"RestoreConfig", "08 00", "set_name_and_network: false"},
};
// clang-format on

std::string bytes_of(const std::string& hex)
{
    // Reads whitespace-separated hex tokens until the end of the string or the first token that
    // does not parse; an empty string gives no bytes.
    std::istringstream in(hex);
    std::string bytes;
    unsigned value;
    while (in >> std::hex >> value) {
        // Keeps the low eight bits, so "FF" becomes the byte 0xFF.
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::string hex_of(const std::string& bytes)
{
    std::string hex;
    char digits[4];
    // Read as unsigned char so that 0xFF prints as "FF" rather than as a sign-extended value.
    for (unsigned char byte : bytes) {
        // Four characters hold two digits, the space and the terminating NUL.
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        hex += digits;
    }
    // Drops the trailing space: the bytes 0x28 0x04 give "28 04 " and then "28 04"; an empty input
    // stays empty.
    return hex.empty() ? hex : hex.substr(0, hex.size() - 1);
}

// Text format on one line with single spaces, whatever the printer's layout.
std::string one_line(const std::string& text)
{
    // Collapses every run of whitespace, including newlines, into one space and then trims both
    // ends, so "trace_level: Warning\n6: 1\n" becomes "trace_level: Warning 6: 1".
    std::string line = std::regex_replace(text, std::regex("\\s+"), " ");
    const auto first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Text with a field given by number holds unknown fields, which the text
// parsers cannot write back.
bool has_unknown_fields(const std::string& text)
{
    // Matches a bare number followed by a colon at the start or after a space or brace, such as
    // "1: 10" or "5: 7"; names that contain digits, such as tkrl1_composition, do not match
    // because a letter precedes the digit.
    return std::regex_search(text, std::regex("(^|[ {])[0-9]+:"));
}

std::string trace(const WireCase& wire)
{
    // Used in SCOPED_TRACE, so that a failure names the type, the bytes and the text of its case.
    return std::string(wire.type) + " [" + wire.hex + "] " + wire.text;
}

TEST(ConfigWire, GeneratedClassesReadAndWriteTheBytes)
{
    for (const WireCase& wire : wire_cases) {
        SCOPED_TRACE(trace(wire));
        // A descriptor and prototype looked up by name let one loop create an empty message of
        // whatever type the case names.
        const google::protobuf::Descriptor* type =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string("Zcf.") +
                                                                                      wire.type);
        ASSERT_NE(type, nullptr);
        const google::protobuf::Message* prototype =
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
        ASSERT_NE(prototype, nullptr);

        std::unique_ptr<google::protobuf::Message> parsed(prototype->New());
        // ParseFromString also demands the required version, which is why every Config case begins
        // with 08 01.
        ASSERT_TRUE(parsed->ParseFromString(bytes_of(wire.hex)));
        // Serializing again must reproduce the input exactly: known fields in number order, then
        // unknown fields kept as read. In "28 04 30 01" the unknown field 6 follows field 5, and
        // the out-of-range enum value 7 in "28 07" is kept as unknown field 5.
        EXPECT_EQ(hex_of(parsed->SerializeAsString()), wire.hex);
        std::string printed;
        ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(*parsed, &printed));
        // The text printer writes unknown fields under their numbers, such as "5: 7".
        EXPECT_EQ(one_line(printed), wire.text);

        // Only cases whose text names every field can be parsed back, so only those are checked in
        // the writing direction.
        if (!has_unknown_fields(wire.text)) {
            std::unique_ptr<google::protobuf::Message> written(prototype->New());
            ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(wire.text, written.get()));
            EXPECT_EQ(hex_of(written->SerializeAsString()), wire.hex);
        }
    }
}

// Runs protoc on config.proto with `input` as its standard input and returns
// its standard output; a failed run fails the test.
std::string run_protoc(const qm_test::TempDir& dir, const std::string& mode, const std::string& type,
                       const std::string& input)
{
    // Each call overwrites the same file "in", which the shell then feeds to protoc's standard
    // input.
    const std::string in = dir.file("in");
    qm_test::write_bytes(in, input);
    // Both import roots are given so that config.proto and its import of
    // google/protobuf/descriptor.proto resolve; the type is qualified with the package.
    return qm_test::command_output("'" QM_PROTOC "' --" + mode + "=Zcf." + type +
                                   " -I '" QM_PROTO_DIR "' -I '" QM_PROTOBUF_INCLUDE_DIR "' '" QM_PROTO_DIR
                                   "/config.proto' < '" +
                                   in + "'");
}

TEST(ConfigWire, ProtocReadsAndWritesTheSameBytes)
{
    // A single directory serves every case, since each protoc run rewrites its input file before
    // reading it.
    qm_test::TempDir dir("qm4420-config-wire");
    for (const WireCase& wire : wire_cases) {
        SCOPED_TRACE(trace(wire));
        // protoc's --decode prints the text format from the .proto source alone, so this checks
        // the schema independently of the generated classes used by the test above.
        EXPECT_EQ(one_line(run_protoc(dir, "decode", wire.type, bytes_of(wire.hex))), wire.text);
        if (!has_unknown_fields(wire.text)) {
            // protoc's --encode writes the raw bytes, compared after hex_of turns them into the
            // case's hex form.
            EXPECT_EQ(hex_of(run_protoc(dir, "encode", wire.type, wire.text)), wire.hex);
        }
    }
}

} // namespace
