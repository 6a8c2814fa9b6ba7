// Wire-format checks of the service's own records: field numbers and types
// show up directly in the bytes, so a wrong declaration fails here.
#include "service.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

std::string le_double(double value)
{
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    return std::string(raw, sizeof raw);
}

TEST(ServiceProto, ConfigWireFormat)
{
    qm4420::Config config;
    EXPECT_EQ(config.SerializeAsString(), "");

    config.set_enabled(true);
    EXPECT_EQ(config.SerializeAsString(), bytes({0x10, 0x01}));

    config.set_enabled(false);
    config.set_rev(1);
    config.set_timeout_milliseconds(1000);
    config.set_retries(2);
    config.set_min_brightness(20);
    config.set_max_brightness(80);
    EXPECT_EQ(config.SerializeAsString(),
              bytes({0x08, 0x01, 0x28, 0xE8, 0x07, 0x30, 0x02, 0x48, 0x14, 0x50, 0x50}));

    config.Clear();
    config.set_serial_port("p");
    config.set_uuid("u");
    config.set_xml_cfg_modified("m");
    EXPECT_EQ(config.SerializeAsString(), bytes({0x1A, 0x01, 'p', 0x3A, 0x01, 'u', 0x42, 0x01, 'm'}));
}

TEST(ServiceProto, ConfigRejectsInvalidUtf8AndKeepsUnknownFields)
{
    qm4420::Config config;
    EXPECT_FALSE(config.ParseFromString(bytes({0x3A, 0x01, 0xFF})));

    // The same bytes in the unused field 4 are kept and written after field 10.
    ASSERT_TRUE(config.ParseFromString(bytes({0x22, 0x01, 0xFF, 0x50, 0x50})));
    EXPECT_EQ(config.max_brightness(), 80u);
    EXPECT_EQ(config.SerializeAsString(), bytes({0x50, 0x50, 0x22, 0x01, 0xFF}));
}

TEST(ServiceProto, VoltagesArePackedUnderTheirOwnKeys)
{
    qm4420::ClusterStatus cluster;
    cluster.add_voltage(1.0);
    cluster.add_voltage(2.0);
    EXPECT_EQ(cluster.SerializeAsString(), bytes({0x6A, 0x10}) + le_double(1.0) + le_double(2.0));

    qm4420::ControllerStatus controller;
    controller.add_voltage(1.0);
    EXPECT_EQ(controller.SerializeAsString(), bytes({0x72, 0x08}) + le_double(1.0));

    // An unpacked occurrence appends one value.
    ASSERT_TRUE(cluster.ParseFromString(bytes({0x69}) + le_double(3.0)));
    ASSERT_EQ(cluster.voltage_size(), 1);
    EXPECT_EQ(cluster.voltage(0), 3.0);
}

TEST(ServiceProto, StatusFieldNumbers)
{
    qm4420::ClusterStatus cluster;
    cluster.set_power_up_detected(true);
    EXPECT_EQ(cluster.SerializeAsString(), bytes({0x60, 0x01}));

    qm4420::ControllerStatus controller;
    controller.set_brightness(7);
    controller.set_power_up_detected(true);
    EXPECT_EQ(controller.SerializeAsString(), bytes({0x18, 0x07, 0x68, 0x01}));

    qm4420::LightSensorParameters parameters;
    parameters.set_flags(1);
    EXPECT_EQ(parameters.SerializeAsString(), bytes({0x38, 0x01}));

    qm4420::LedErrors errors;
    errors.set_blue_cnt(3);
    EXPECT_EQ(errors.SerializeAsString(), bytes({0x18, 0x03}));
}

TEST(ServiceProto, BackupConfigHasPresence)
{
    qm4420::Backup backup;
    EXPECT_EQ(backup.SerializeAsString(), "");
    EXPECT_FALSE(backup.has_config());
    EXPECT_EQ(backup.config().rev(), 0);

    backup.mutable_config();
    EXPECT_EQ(backup.SerializeAsString(), bytes({0x0A, 0x00}));
}

TEST(ServiceProto, DisplayModeRangeAndNames)
{
    EXPECT_TRUE(qm4420::DisplayMode_IsValid(0));
    EXPECT_TRUE(qm4420::DisplayMode_IsValid(6));
    EXPECT_FALSE(qm4420::DisplayMode_IsValid(7));
    EXPECT_FALSE(qm4420::DisplayMode_IsValid(-1));
    EXPECT_EQ(qm4420::crash, 2);
    EXPECT_EQ(qm4420::blue, 6);
}

// Every declared field in declaration order: its name, number, type and
// whether it repeats. Wire tests only see the fields they set; this table
// pins the rest (a swapped number between two bools shows up here).
TEST(ServiceProto, EveryFieldIsDeclaredAsTheRecordsExpect)
{
    using FD = google::protobuf::FieldDescriptor;
    struct Field
    {
        const char* name;
        int number;
        FD::Type type;
        bool repeated;
    };
    struct Message
    {
        const google::protobuf::Descriptor* descriptor;
        std::vector<Field> fields;
    };
    const Message messages[] = {
        {qm4420::Config::descriptor(),
         {{"rev", 1, FD::TYPE_INT32, false},
          {"enabled", 2, FD::TYPE_BOOL, false},
          {"serial_port", 3, FD::TYPE_STRING, false},
          {"timeout_milliseconds", 5, FD::TYPE_UINT32, false},
          {"retries", 6, FD::TYPE_UINT32, false},
          {"uuid", 7, FD::TYPE_STRING, false},
          {"xml_cfg_modified", 8, FD::TYPE_STRING, false},
          {"min_brightness", 9, FD::TYPE_UINT32, false},
          {"max_brightness", 10, FD::TYPE_UINT32, false}}},
        {qm4420::ClusterStatus::descriptor(),
         {{"temp_celsius", 1, FD::TYPE_DOUBLE, false},
          {"error_settings", 2, FD::TYPE_BOOL, false},
          {"error_fpga", 3, FD::TYPE_BOOL, false},
          {"error_asi", 4, FD::TYPE_BOOL, false},
          {"error_pll", 5, FD::TYPE_BOOL, false},
          {"error_voltage", 6, FD::TYPE_BOOL, false},
          {"error_firmware", 7, FD::TYPE_BOOL, false},
          {"error_temp_high", 8, FD::TYPE_BOOL, false},
          {"error_temp_crit", 9, FD::TYPE_BOOL, false},
          {"error_temp_off", 10, FD::TYPE_BOOL, false},
          {"error_dvi", 11, FD::TYPE_BOOL, false},
          {"power_up_detected", 12, FD::TYPE_BOOL, false},
          {"voltage", 13, FD::TYPE_DOUBLE, true}}},
        {qm4420::ControllerStatus::descriptor(),
         {{"temp_celsius", 1, FD::TYPE_DOUBLE, false},
          {"light_sensor", 2, FD::TYPE_INT32, false},
          {"brightness", 3, FD::TYPE_INT32, false},
          {"error_settings", 4, FD::TYPE_BOOL, false},
          {"error_fpga", 5, FD::TYPE_BOOL, false},
          {"error_internal_voltage", 6, FD::TYPE_BOOL, false},
          {"error_voltage", 7, FD::TYPE_BOOL, false},
          {"error_firmware", 8, FD::TYPE_BOOL, false},
          {"error_temp_high", 9, FD::TYPE_BOOL, false},
          {"error_temp_crit", 10, FD::TYPE_BOOL, false},
          {"error_temp_off", 11, FD::TYPE_BOOL, false},
          {"error_dvi", 12, FD::TYPE_BOOL, false},
          {"power_up_detected", 13, FD::TYPE_BOOL, false},
          {"voltage", 14, FD::TYPE_DOUBLE, true}}},
        {qm4420::LightSensorParameters::descriptor(),
         {{"offset", 1, FD::TYPE_INT32, false},
          {"slope", 2, FD::TYPE_INT32, false},
          {"sensitivity", 3, FD::TYPE_INT32, false},
          {"minimum", 4, FD::TYPE_INT32, false},
          {"maximum", 5, FD::TYPE_INT32, false},
          {"sampling_period", 6, FD::TYPE_INT32, false},
          {"flags", 7, FD::TYPE_INT32, false}}},
        {qm4420::LedErrors::descriptor(),
         {{"red_cnt", 1, FD::TYPE_INT32, false},
          {"green_cnt", 2, FD::TYPE_INT32, false},
          {"blue_cnt", 3, FD::TYPE_INT32, false}}},
        {qm4420::Backup::descriptor(),
         {{"config", 1, FD::TYPE_MESSAGE, false}, {"xml", 2, FD::TYPE_STRING, false}}},
    };
    for (const auto& message : messages) {
        const auto* descriptor = message.descriptor;
        ASSERT_EQ(descriptor->field_count(), static_cast<int>(message.fields.size())) << descriptor->name();
        EXPECT_EQ(descriptor->nested_type_count(), 0) << descriptor->name();
        EXPECT_EQ(descriptor->enum_type_count(), 0) << descriptor->name();
        EXPECT_EQ(descriptor->oneof_decl_count(), 0) << descriptor->name();
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const auto* field = descriptor->field(i);
            const auto& expected = message.fields[static_cast<size_t>(i)];
            const std::string where = descriptor->name() + "." + expected.name;
            EXPECT_EQ(field->name(), expected.name) << where;
            EXPECT_EQ(field->number(), expected.number) << where;
            EXPECT_EQ(field->type(), expected.type) << where;
            EXPECT_EQ(field->is_repeated(), expected.repeated) << where;
            EXPECT_FALSE(field->has_json_name()) << where;
        }
    }
    EXPECT_EQ(qm4420::Backup::descriptor()->field(0)->message_type(), qm4420::Config::descriptor());
}

TEST(ServiceProto, DisplayModeValuesInOrder)
{
    const char* names[] = {"unknown", "dvi", "crash", "blank", "red", "green", "blue"};
    const auto* modes = qm4420::DisplayMode_descriptor();
    EXPECT_EQ(modes->full_name(), "qm4420.DisplayMode");
    ASSERT_EQ(modes->value_count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(modes->value(i)->name(), names[i]);
        EXPECT_EQ(modes->value(i)->number(), i) << names[i];
    }
}

TEST(ServiceProto, RegisteredUnderBareFileName)
{
    const auto* file = qm4420::Config::descriptor()->file();
    EXPECT_EQ(file->name(), "service.proto");
    EXPECT_EQ(file->package(), "qm4420");
    ASSERT_EQ(file->message_type_count(), 6);
    const char* order[] = {"Config",    "ClusterStatus", "ControllerStatus", "LightSensorParameters",
                           "LedErrors", "Backup"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(file->message_type(i)->name(), order[i]);
    }
    EXPECT_EQ(qm4420::Backup::descriptor()->full_name(), "qm4420.Backup");
    EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(file->dependency_count(), 0);
    EXPECT_EQ(file->service_count(), 0);
    EXPECT_EQ(file->enum_type_count(), 1);
}

} // namespace
