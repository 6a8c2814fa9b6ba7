// The controller configuration schema as the program registers it: the file
// in the generated descriptor pool, its declarations in order, and the
// options, defaults and labels of its fields.
#include "config.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FieldDescriptorProto;
using google::protobuf::FieldOptions;
using google::protobuf::FileDescriptor;

// Looks the schema up by its file name in the pool that the linked generated code registers; a
// null result means no such file is registered, which is why every test asserts on it before use.
const FileDescriptor* schema_file()
{
    return DescriptorPool::generated_pool()->FindFileByName("config.proto");
}

// Every message type of the file, nested ones right after their outer type.
std::vector<const Descriptor*> all_messages(const FileDescriptor* file)
{
    // The result is filled in pre-order: a type, then its nested types depth first, then its next
    // sibling, for example Sign, Sign.Rect, Sign.SignColor, PlayOption.
    std::vector<const Descriptor*> result;
    // Held in a std::function rather than left as a plain lambda so that the lambda can call
    // itself for the nested types.
    std::function<void(const Descriptor*)> add = [&](const Descriptor* message) {
        result.push_back(message);
        for (int i = 0; i < message->nested_type_count(); ++i) {
            add(message->nested_type(i));
        }
    };
    // Only top-level types start the walk; nested ones are reached through add.
    for (int i = 0; i < file->message_type_count(); ++i) {
        add(file->message_type(i));
    }
    return result;
}

// Gathers the fields of every message in all_messages order, each message's fields in declaration
// order; field() covers declared fields only, so the file-level extensions doc and scope are not
// part of the result.
std::vector<const FieldDescriptor*> all_fields(const FileDescriptor* file)
{
    std::vector<const FieldDescriptor*> result;
    for (const Descriptor* message : all_messages(file)) {
        for (int i = 0; i < message->field_count(); ++i) {
            result.push_back(message->field(i));
        }
    }
    return result;
}

// A name without the package ("Sign.Rect", "Config.version"), as the tables
// below give them.
std::string local_name(const std::string& full_name)
{
    // Drops a fixed four characters without checking them, so it is right only for names that
    // begin with the package "Zcf." (which the first test expects); "Zcf.Sign.Rect" becomes
    // "Sign.Rect".
    return full_name.substr(std::string("Zcf.").size());
}

// Pins the file's identity (package, proto2 syntax, the single import of descriptor.proto that the
// field options need), then the name, order and size of every message, enumeration and extension.
TEST(ConfigSchema, FileIsRegisteredWithItsDeclarationsInOrder)
{
    const FileDescriptor* file = schema_file();
    ASSERT_NE(file, nullptr) << "config.proto is not in the generated pool";
    EXPECT_EQ(file->package(), "Zcf");
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
    ASSERT_EQ(file->dependency_count(), 1);
    EXPECT_EQ(file->dependency(0)->name(), "google/protobuf/descriptor.proto");
    EXPECT_EQ(file->service_count(), 0);
    // A serialized size of 0 means that no file option at all is set.
    EXPECT_EQ(file->options().ByteSizeLong(), 0u);

    // Every message type in file order, nested ones right after their outer
    // type, with its field count. The order fixes each type's index.
    // clang-format off
    const std::vector<std::pair<std::string, int>> shapes = {
        {"Event", 5}, {"EventList", 1}, {"Config", 22}, {"NetworkDevice", 9}, {"StaticIp", 3}, {"Dns", 3},
        {"Address", 2}, {"Sensor", 3}, {"TempSensor", 3}, {"Client", 7}, {"OzzicomClient", 1},
        {"AmalgoClient", 4}, {"NtpClient", 1}, {"TransportInfo", 4}, {"IpTransport", 9}, {"FtpTransport", 3},
        {"UrlTransport", 1}, {"UdpTransport", 1}, {"TcpTransport", 1}, {"MulticastTransport", 2},
        {"HttpTransport", 4}, {"NtpTransport", 1}, {"SerialTransport", 5}, {"Service", 5},
        {"NtcipService", 4}, {"Output", 3}, {"DisplayOutput", 10}, {"DimmingSetting", 5}, {"Resolution", 2},
        {"Sign", 13}, {"Sign.Rect", 4}, {"Sign.SignColor", 2}, {"PlayOption", 9}, {"Audio", 2},
        {"RationalNumber", 2}, {"Viewport", 2}, {"ViewInfo", 5}, {"ViewInfo.Rect", 4}, {"Meta", 2},
        {"Rtd", 3}, {"ColorMap", 2}, {"ColorMap.From", 3}, {"SignMap", 2}, {"DataSource", 2},
        {"Watchdog", 2}, {"Process", 8}, {"ScheduledRestart", 3}, {"DataLoggingSource", 5},
        {"PelxDataLoggingSource", 1}, {"ZcfDataLoggingSource", 1}, {"FeatureFlags", 29}, {"Scheduling", 5},
        {"Schema", 1}, {"Schema.TimeZone", 2}, {"Sync", 5}, {"RestoreConfig", 1}};
    // clang-format on
    std::vector<std::pair<std::string, int>> found;
    // found is built in the same pre-order as shapes, so the single comparison below checks the
    // names, the nesting order and the field counts together.
    for (const Descriptor* message : all_messages(file)) {
        found.emplace_back(local_name(message->full_name()), message->field_count());
        // Fields are numbered from 1 without gaps, in declaration order.
        for (int i = 0; i < message->field_count(); ++i) {
            // field(i) follows declaration order, so number i + 1 at each index means the numbers
            // run 1..n ascending; Event's five fields must be numbered 1 to 5.
            EXPECT_EQ(message->field(i)->number(), i + 1) << message->field(i)->full_name();
        }
    }
    // 51 top-level types plus the five nested ones (Sign.Rect, Sign.SignColor, ViewInfo.Rect,
    // ColorMap.From, Schema.TimeZone) give the 56 entries.
    EXPECT_EQ(file->message_type_count(), 51);
    EXPECT_EQ(found.size(), 56u);
    EXPECT_EQ(found, shapes);

    // Enumerations: TraceLevel at file level, 17 nested, each numbered from 0
    // without gaps.
    // clang-format off
    const std::vector<std::pair<std::string, int>> enumerations = {
        {"TraceLevel", 7}, {"Event.Type", 10}, {"Sensor.Type", 1}, {"TempSensor.Type", 3}, {"Client.Type", 9},
        {"TransportInfo.Type", 2}, {"IpTransport.Type", 7}, {"HttpTransport.Scheme", 2},
        {"SerialTransport.Parity", 5}, {"Service.Type", 14}, {"Output.Type", 1}, {"DisplayOutput.Scan", 2},
        {"DisplayOutput.Keying", 3}, {"DimmingSetting.Mode", 2}, {"Sign.BootSequence", 3},
        {"Sign.ConfigEditMode", 3}, {"PlayOption.Mode", 5}, {"DataLoggingSource.Type", 2}};
    // clang-format on
    std::vector<const EnumDescriptor*> enum_types;
    // File-level enumerations come first, then nested ones in message pre-order, matching the
    // order of the table above.
    for (int i = 0; i < file->enum_type_count(); ++i) {
        enum_types.push_back(file->enum_type(i));
    }
    for (const Descriptor* message : all_messages(file)) {
        for (int i = 0; i < message->enum_type_count(); ++i) {
            enum_types.push_back(message->enum_type(i));
        }
    }
    found.clear();
    for (const EnumDescriptor* enumeration : enum_types) {
        found.emplace_back(local_name(enumeration->full_name()), enumeration->value_count());
        for (int i = 0; i < enumeration->value_count(); ++i) {
            // Value i carries number i, so the first value is number 0; proto2 returns the first
            // value for an enum field without an explicit default, which Config.trace_level
            // reading Extreme depends on in the third test.
            EXPECT_EQ(enumeration->value(i)->number(), i) << enumeration->value(i)->full_name();
        }
    }
    EXPECT_EQ(file->enum_type_count(), 1);
    EXPECT_EQ(found, enumerations);
    // The names of the service's own log levels.
    const EnumDescriptor* trace_level = Zcf::TraceLevel_descriptor();
    // Indexed by value number, which matches the index after the check above: Extreme is 0 and Off
    // is 6.
    const std::vector<std::string> levels = {"Extreme", "Debug", "Verbose", "Info",
                                             "Warning", "Error", "Off"};
    // levels.at throws rather than reading past the end if TraceLevel had more than seven values.
    for (int i = 0; i < trace_level->value_count(); ++i) {
        EXPECT_EQ(trace_level->value(i)->name(), levels.at(i));
    }

    // The two field options, in this order.
    ASSERT_EQ(file->extension_count(), 2);
    // Both options are strings that extend FieldOptions, so they are written on fields as [(doc) =
    // "..."] and [(scope) = "..."].
    const std::vector<std::pair<std::string, int>> extensions = {{"doc", 50000}, {"scope", 50001}};
    for (int i = 0; i < 2; ++i) {
        const FieldDescriptor* extension = file->extension(i);
        EXPECT_EQ(extension->name(), extensions[i].first);
        EXPECT_EQ(extension->number(), extensions[i].second);
        EXPECT_EQ(extension->type(), FieldDescriptor::TYPE_STRING);
        EXPECT_EQ(extension->label(), FieldDescriptor::LABEL_OPTIONAL);
        EXPECT_EQ(extension->containing_type(), FieldOptions::descriptor());
        // With no default, GetExtension on a field without the option returns an empty string,
        // which the next test relies on.
        EXPECT_FALSE(extension->has_default_value());
    }
    // Checks that the generated C++ extension identifiers carry the same numbers as the
    // descriptors.
    EXPECT_EQ(Zcf::doc.number(), 50000);
    EXPECT_EQ(Zcf::scope.number(), 50001);
}

// Reads doc, scope and deprecated from every field and compares them with the two tables; it then
// fails if any field, message, enumeration or value carries any other option.
TEST(ConfigSchema, OptionsStandOnExactlyTheirFields)
{
    const FileDescriptor* file = schema_file();
    ASSERT_NE(file, nullptr);
    // The value is "doc=" or "scope=" followed by the option text, so a single map records which
    // option a field has and what it says.
    const std::map<std::string, std::string> expected_options = {
        {"Config.version", "doc=The version of the config data model."},
        {"Config.hash", "doc=A hash of the Config message, excluding the hash itself, that is used for "
                        "detecting conflicts."},
        {"Config.feature_flags", "scope=internal"},
        {"Config.reset_required", "scope=internal"},
        {"Config.trace_level", "scope=internal"},
        {"Config.scheduling", "scope=internal"},
        {"Config.flush_required", "scope=internal"},
        {"Config.sync", "scope=internal"},
        {"AmalgoClient.max_reconnect_delay_milliseconds", "scope=internal"},
        {"AmalgoClient.auto_discover_servers", "scope=internal"},
        {"AmalgoClient.file_list_download_interval", "scope=internal"}};
    const std::set<std::string> expected_deprecated = {"Config.deprecated_scheduling_initial_cutoff",
                                                       "NetworkDevice.deprecated_version_1_dhcp_enable",
                                                       "NetworkDevice.deprecated_version_1_ip_address",
                                                       "NetworkDevice.deprecated_version_1_gateway",
                                                       "NetworkDevice.deprecated_version_1_subnet_mask",
                                                       "Dns.deprecated_version_2_auto_obtain",
                                                       "FeatureFlags.menu_refactor",
                                                       "FeatureFlags.html_webgl",
                                                       "FeatureFlags.html_renderer",
                                                       "FeatureFlags.web_ui",
                                                       "FeatureFlags.wkz_menu_image_compression",
                                                       "FeatureFlags.wkz_menu_image_keep_alives",
                                                       "FeatureFlags.runtime_logging",
                                                       "FeatureFlags.enable_ssl",
                                                       "FeatureFlags.shrink_to_fit",
                                                       "FeatureFlags.enable_ftp",
                                                       "FeatureFlags.zone_monitor",
                                                       "Scheduling.deprecated_url"};

    std::map<std::string, std::string> options;
    std::set<std::string> deprecated;
    for (const FieldDescriptor* field : all_fields(file)) {
        const FieldOptions& field_options = field->options();
        // An absent option reads as the empty string, so an empty value counts as "no option"; an
        // option set explicitly to "" would be indistinguishable from an absent one.
        const std::string& doc = field_options.GetExtension(Zcf::doc);
        const std::string& scope = field_options.GetExtension(Zcf::scope);
        // At most one of the two options per field; with both, the scope entry below would
        // overwrite the doc entry in the map.
        EXPECT_FALSE(!doc.empty() && !scope.empty()) << field->full_name();
        if (!doc.empty()) {
            options[local_name(field->full_name())] = "doc=" + doc;
        }
        if (!scope.empty()) {
            options[local_name(field->full_name())] = "scope=" + scope;
        }
        if (field_options.deprecated()) {
            deprecated.insert(local_name(field->full_name()));
        }
        // Nothing else: no packed, lazy, JSON name or other option.
        FieldOptions rest = field_options;
        rest.ClearExtension(Zcf::doc);
        rest.ClearExtension(Zcf::scope);
        rest.clear_deprecated();
        EXPECT_EQ(rest.ByteSizeLong(), 0u) << field->full_name() << ": " << rest.ShortDebugString();
        // In proto2 a repeated scalar is packed only when the packed option is given, so this also
        // confirms that no such option is set.
        EXPECT_FALSE(field->is_packed()) << field->full_name();
        EXPECT_EQ(field->containing_oneof(), nullptr) << field->full_name();
    }
    EXPECT_EQ(options, expected_options);
    // Redundant with the set comparison, but it reports a bare count mismatch at once.
    EXPECT_EQ(deprecated.size(), 18u);
    EXPECT_EQ(deprecated, expected_deprecated);

    // Messages, enumerations and their values carry no option.
    for (const Descriptor* message : all_messages(file)) {
        EXPECT_EQ(message->options().ByteSizeLong(), 0u) << message->full_name();
        // No message reserves extension ranges, so no other file can extend these types.
        EXPECT_EQ(message->extension_range_count(), 0) << message->full_name();
        for (int i = 0; i < message->enum_type_count(); ++i) {
            const EnumDescriptor* enumeration = message->enum_type(i);
            EXPECT_EQ(enumeration->options().ByteSizeLong(), 0u) << enumeration->full_name();
            for (int j = 0; j < enumeration->value_count(); ++j) {
                EXPECT_EQ(enumeration->value(j)->options().ByteSizeLong(), 0u)
                    << enumeration->value(j)->full_name();
            }
        }
    }
}

// Collects every field with an explicit default and every required field, then checks that the
// generated classes return those defaults for absent fields and that only the version is needed to
// initialize a Config.
TEST(ConfigSchema, ExplicitDefaultsAndTheOneRequiredField)
{
    const FileDescriptor* file = schema_file();
    ASSERT_NE(file, nullptr);
    // As the descriptor writes them; fields that name their type's own
    // default (false, 0) still report an explicit one.
    const std::map<std::string, std::string> expected_defaults = {
        {"Event.trace_level", "Info"},
        {"NtcipService.sign_count", "1"},
        {"NtcipService.lcd_menus_enabled", "true"},
        {"NtcipService.display_menus_on_output", "true"},
        {"Process.managed_start", "true"},
        {"FeatureFlags.core_dump", "false"},
        {"FeatureFlags.html_ready_timeout", "1000"},
        {"FeatureFlags.html_view_mode", "buffered"},
        {"FeatureFlags.sdi_directgma", "false"},
        {"FeatureFlags.ndi_initialize", "false"},
        {"FeatureFlags.html_debugger_port", "-1"},
        {"FeatureFlags.html_view_pool", "2"},
        {"FeatureFlags.shrink_to_fit", "false"},
        {"FeatureFlags.secure_mode", "false"},
        {"FeatureFlags.enable_ftp", "false"},
        {"FeatureFlags.ffmpeg_decode_threads", "0"},
        {"FeatureFlags.tkrl1_composition", "true"},
        {"FeatureFlags.zone_monitor", "true"},
        {"FeatureFlags.ffmpeg_unbuffered_io", "false"},
        {"FeatureFlags.ffmpeg_animation_mode", "1"},
        {"FeatureFlags.ffmpeg_reference_clock", "audio"},
        {"FeatureFlags.rtl_include_pause", "false"},
        {"FeatureFlags.tkrl2_stand_alone", "true"}};
    std::map<std::string, std::string> defaults;
    std::set<std::string> required;
    for (const FieldDescriptor* field : all_fields(file)) {
        // True only for a default written in the schema, not for the type's implicit zero value.
        if (field->has_default_value()) {
            FieldDescriptorProto proto;
            // CopyTo writes the default as schema text, so bool defaults read "true", enum
            // defaults give the value name such as "Info", and strings appear without quotes, such
            // as "buffered".
            field->CopyTo(&proto);
            defaults[local_name(field->full_name())] = proto.default_value();
        }
        if (field->is_required()) {
            required.insert(local_name(field->full_name()));
        }
    }
    EXPECT_EQ(defaults, expected_defaults);
    EXPECT_EQ(required, std::set<std::string>{"Config.version"});

    // The generated classes read the defaults while the fields are absent.
    const Zcf::Event& event = Zcf::Event::default_instance();
    EXPECT_EQ(event.trace_level(), Zcf::Info);
    // Config.trace_level has no explicit default, so it reads TraceLevel's first value, Extreme.
    EXPECT_EQ(Zcf::Config::default_instance().trace_level(), Zcf::Extreme);
    const Zcf::NtcipService& ntcip = Zcf::NtcipService::default_instance();
    EXPECT_EQ(ntcip.sign_count(), 1u);
    EXPECT_TRUE(ntcip.lcd_menus_enabled());
    EXPECT_TRUE(ntcip.display_menus_on_output());
    // Has no explicit default, so the bool reads false.
    EXPECT_FALSE(ntcip.generate_ttable());
    EXPECT_TRUE(Zcf::Process::default_instance().managed_start());
    // Setting fields and then calling Clear resets their presence, so each getter falls back to
    // the schema default instead of the value that was set.
    Zcf::FeatureFlags flags;
    flags.set_html_view_mode("immediate");
    flags.set_tkrl1_composition(false);
    flags.Clear();
    EXPECT_FALSE(flags.has_html_view_mode());
    EXPECT_EQ(flags.html_view_mode(), "buffered");
    EXPECT_EQ(flags.ffmpeg_reference_clock(), "audio");
    EXPECT_TRUE(flags.tkrl1_composition());
    EXPECT_EQ(flags.html_debugger_port(), -1);
    // Defaults are never serialized; only fields that are present take bytes.
    EXPECT_EQ(flags.ByteSizeLong(), 0u);

    // Only the version makes a Config complete.
    Zcf::Config config;
    // The required version is absent.
    EXPECT_FALSE(config.IsInitialized());
    // ParseFromString fails on the empty input because the parsed message lacks the required
    // version; ParsePartialFromString skips that check.
    EXPECT_FALSE(config.ParseFromString(""));
    EXPECT_TRUE(config.ParsePartialFromString(""));
    config.set_version(1);
    EXPECT_TRUE(config.IsInitialized());
}

} // namespace
