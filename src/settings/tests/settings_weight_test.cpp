// What settings may weigh when they come from a client or an import: their
// size in wire format, and how deep the fields they do not know nest, so
// that their text stays within a small multiple of their size.
#include "settings/settings_checks.h"

#include "qm_test/wire_fields.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>

using qm_test::bytes_field;
using qm_test::group;
using qm_test::in_bytes;
using qm_test::in_groups;
using qm_test::number_field;
using qm_test::repeated;
using qm_test::wire_key;

namespace {

qm4420::Config parsed(const std::string& wire)
{
    qm4420::Config settings;
    EXPECT_TRUE(settings.ParseFromString(wire));
    return settings;
}

std::string text_of(const google::protobuf::Message& message)
{
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    return text;
}

} // namespace

TEST(SettingsWeight, UnknownFieldsNestInAtMostTheLimit)
{
    const int limit = unknown_field_nesting_limit;
    const std::string leaf = number_field(1, 7);
    struct Case
    {
        const char* name;
        std::string wire;
        bool acceptable;
    };
    const Case cases[] = {
        {"flat", number_field(11, 1) + bytes_field(12, "text") + wire_key(13, 5) + "abcd", true},
        {"groups at the limit", in_groups(limit, leaf), true},
        {"groups one past it", in_groups(limit + 1, leaf), false},
        {"empty groups one past it", in_groups(limit + 1, ""), false},
        {"bytes read as messages at the limit", in_bytes(limit, leaf), true},
        {"bytes read as messages one past it", in_bytes(limit + 1, leaf), false},
        {"groups inside bytes one past it", in_bytes(2, in_groups(limit - 1, leaf)), false},
        {"bytes inside groups one past it", in_groups(limit, in_bytes(1, leaf)), false},
        // Bytes the printer shows as a string are no level.
        {"bytes that are no message past it", in_groups(limit, bytes_field(15, "\xff")), true},
        {"text past it", in_groups(limit, bytes_field(15, "/dev/ttyS0")), true},
        {"empty bytes past it", in_groups(limit, bytes_field(15, "")), true},
        // Only depth counts, not how many fields stand side by side.
        {"wide at the limit", in_groups(limit - 1, repeated(group(15, leaf), 4096)), true},
        {"one deep field among many", repeated(leaf, 4096) + in_groups(limit + 1, "") + repeated(leaf, 4096),
         false},
        // A known field sent with another wire type is kept as unknown.
        {"serial port as groups one past it", in_groups(limit, group(3, "")), false},
    };
    for (const auto& c : cases) {
        const qm4420::Config settings = parsed(c.wire);
        EXPECT_EQ(settings_weight_acceptable(settings), c.acceptable) << c.name;
        EXPECT_EQ(settings_acceptable(settings), c.acceptable) << c.name;
    }
}

TEST(SettingsWeight, WireSizeIsAtMostTheLimit)
{
    // Key and three bytes of length before the port's text.
    qm4420::Config settings;
    settings.set_serial_port(std::string(settings_wire_limit - 4, 'a'));
    ASSERT_EQ(settings.ByteSizeLong(), settings_wire_limit);
    EXPECT_TRUE(settings_acceptable(settings));
    settings.mutable_serial_port()->push_back('a');
    EXPECT_FALSE(settings_acceptable(settings));
}

// The service's own fields count at no less than the widest it writes
// them, so that writing them never takes settings past the limit; wider
// ones, which only a client sends, count as they are.
TEST(SettingsWeight, ServiceFieldsCountAtTheirWidest)
{
    qm4420::Config widest;
    widest.set_uuid(std::string(36, 'u'));
    widest.set_xml_cfg_modified("2021-12-03T14:05:09Z");
    widest.set_min_brightness(4294967295U);
    widest.set_max_brightness(4294967295U);
    ASSERT_EQ(widest.ByteSizeLong(), service_fields_widest);
    qm4420::Config narrow;
    narrow.set_uuid("u");
    narrow.set_xml_cfg_modified("T");
    narrow.set_max_brightness(100);
    qm4420::Config wide_uuid;
    wide_uuid.set_uuid(std::string(100, 'u'));
    qm4420::Config port;
    port.set_serial_port("/dev/ttyS1");
    const struct
    {
        const char* name;
        qm4420::Config settings;
        std::size_t weight;
    } cases[] = {
        {"none of them", qm4420::Config(), service_fields_widest},
        {"each at its widest", widest, service_fields_widest},
        {"each narrower", narrow, service_fields_widest},
        {"a UUID wider than the service's", wide_uuid, service_fields_widest - 38 + 102},
        {"a field of the client's", port, service_fields_widest + 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings_weight(c.settings), c.weight) << c.name;
    }
}

// The heaviest settings within both limits that the text printer shows
// longest per byte: their text, as the export and the text replies print
// it, is below ten times their wire size.
TEST(SettingsWeight, TextOfSettingsWithinTheLimitsIsAtMostTenTimesTheirSize)
{
    const int limit = unknown_field_nesting_limit;
    const std::size_t size = 256 * 1024;
    const std::string cases[] = {
        // Two bytes each, two lines each at the deepest indent.
        in_groups(limit - 1, repeated(group(15, ""), size)),
        in_groups(limit - 1, repeated(group(1, ""), size)),
        in_groups(limit, repeated(number_field(15, 100), size)),
        in_bytes(limit - 1, repeated(bytes_field(15, number_field(1, 0)), size)),
        // Each byte printed as an octal escape.
        in_groups(limit, repeated(bytes_field(15, "\xff"), size)),
        repeated(number_field(15, 0), size),
    };
    for (const auto& wire : cases) {
        const qm4420::Config settings = parsed(wire);
        ASSERT_TRUE(settings_acceptable(settings)) << wire.size();
        const std::string text = text_of(settings);
        EXPECT_LE(text.size(), 10 * settings.ByteSizeLong()) << text.substr(0, 200);
        EXPECT_EQ(settings.DebugString(), text);
    }
}
