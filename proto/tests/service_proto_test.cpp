// Wire-format checks of the service's own records: field numbers and types
// show up directly in the bytes, so a wrong declaration fails here.
#include "service.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

TEST(ServiceProto, ControllerReadingsOnTheWire)
{
    // Voltages are packed under their own keys; an unpacked occurrence
    // appends one value.
    qm4420::ClusterStatus cluster;
    cluster.add_voltage(1.0);
    cluster.add_voltage(2.0);
    EXPECT_EQ(cluster.SerializeAsString(), bytes({0x6A, 0x10}) + le_double(1.0) + le_double(2.0));
    ASSERT_TRUE(cluster.ParseFromString(bytes({0x69}) + le_double(3.0)));
    ASSERT_EQ(cluster.voltage_size(), 1);
    EXPECT_EQ(cluster.voltage(0), 3.0);

    qm4420::ControllerStatus controller;
    controller.add_voltage(1.0);
    EXPECT_EQ(controller.SerializeAsString(), bytes({0x72, 0x08}) + le_double(1.0));
    controller.Clear();
    controller.set_brightness(7);
    controller.set_power_up_detected(true);
    EXPECT_EQ(controller.SerializeAsString(), bytes({0x18, 0x07, 0x68, 0x01}));

    cluster.Clear();
    cluster.set_power_up_detected(true);
    EXPECT_EQ(cluster.SerializeAsString(), bytes({0x60, 0x01}));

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

TEST(ServiceProto, RegisteredUnderBareFileName)
{
    // The build compiles every schema with its own folder as the import
    // root, so the records resolve by their bare file and package names.
    const auto* file = qm4420::Config::descriptor()->file();
    EXPECT_EQ(file->name(), "service.proto");
    EXPECT_EQ(qm4420::Backup::descriptor()->full_name(), "qm4420.Backup");
    EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
}

} // namespace
