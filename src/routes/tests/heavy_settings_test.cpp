// Settings that weigh more than the service takes from a client: fields it
// does not know nested too deep, or a backup record whose settings are
// larger than the settings routes take. Refused on every route with nothing
// changed; what is within the limits, and what was stored before them, is
// kept and served as it came.
#include "route_server.h"

#include "qm_test/file_bytes.h"
#include "qm_test/wire_fields.h"
#include "routes/request_body.h"
#include "service.pb.h"
#include "settings/settings_checks.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

using google::protobuf::util::MessageDifferencer;
using qm_test::in_bytes;
using qm_test::in_groups;
using qm_test::number_field;
using route_test::request;

namespace {

class HeavySettings : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
    }

    std::string settings_file() const { return qm_test::read_bytes(server.dir.file("qm4420.conf")); }

    route_test::RouteServer server;
};

// Settings with the given unknown fields after a few of their own.
qm4420::Config settings_with(const std::string& unknown)
{
    qm4420::Config settings;
    settings.set_rev(2);
    settings.set_serial_port("/dev/ttyS2");
    settings.set_retries(3);
    EXPECT_TRUE(settings.MergeFromString(unknown));
    return settings;
}

// A backup record of the settings with a document the route takes.
std::string backup_of(const qm4420::Config& settings)
{
    qm4420::Backup record;
    *record.mutable_config() = settings;
    record.set_xml("<Config><Outputs/></Config>");
    return record.SerializeAsString();
}

} // namespace

TEST_F(HeavySettings, TakenUpToTheLimitsAndServedAsTheyCame)
{
    const int limit = unknown_field_nesting_limit;
    qm4420::Config largest;
    // Key and three bytes of length before the port's text.
    largest.set_serial_port(std::string(settings_wire_limit - 4, 'p'));
    ASSERT_EQ(largest.ByteSizeLong(), settings_wire_limit);
    const qm4420::Config deep_groups = settings_with(in_groups(limit, number_field(1, 5)));
    const qm4420::Config deep_bytes = settings_with(in_bytes(limit, number_field(1, 5)));
    const struct
    {
        const char* path;
        qm4420::Config settings;
        std::string body;
    } cases[] = {
        {"/qm4420/config", deep_groups, deep_groups.SerializeAsString()},
        {"/qm4420/config", deep_bytes, deep_bytes.SerializeAsString()},
        {"/qm4420/backup", deep_groups, backup_of(deep_groups)},
        {"/qm4420/backup", largest, backup_of(largest)},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.path) + " " + c.settings.DebugString().substr(0, 80);
        EXPECT_EQ(request("PUT", server.url(c.path), {"Content-Type: application/x-protobuf"}, c.body).status,
                  200)
            << what;
        EXPECT_TRUE(server.settings_changed->take()) << what;
        EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), c.settings)) << what;
        EXPECT_EQ(request("GET", server.url("/qm4420/config.txt")).body, c.settings.DebugString()) << what;
        EXPECT_EQ(settings_file(), c.settings.SerializeAsString()) << what;
    }
}

TEST_F(HeavySettings, RefusedOnePastTheLimitsWithNothingChanged)
{
    const int limit = unknown_field_nesting_limit;
    qm4420::Config too_large;
    too_large.set_serial_port(std::string(settings_wire_limit - 3, 'p'));
    ASSERT_EQ(too_large.ByteSizeLong(), settings_wire_limit + 1);
    const std::string too_deep_groups = settings_with(in_groups(limit + 1, "")).SerializeAsString();
    const std::string too_deep_bytes =
        settings_with(in_bytes(limit + 1, number_field(1, 5))).SerializeAsString();
    qm4420::Config deep_backup;
    ASSERT_TRUE(deep_backup.ParseFromString(too_deep_groups));
    const struct
    {
        const char* path;
        std::string body;
    } cases[] = {
        {"/qm4420/config", too_deep_groups},
        {"/qm4420/config", too_deep_bytes},
        {"/qm4420/backup", backup_of(deep_backup)},
        {"/qm4420/backup", backup_of(too_large)},
    };
    const qm4420::Config before = *server.settings->get();
    const std::string file_before = settings_file();
    const std::string xml_before = server.documents->save_config_to_string();
    for (const auto& c : cases) {
        const std::string what = std::string(c.path) + " of " + std::to_string(c.body.size()) + " bytes";
        EXPECT_EQ(request("PUT", server.url(c.path), {"Content-Type: application/x-protobuf"}, c.body).status,
                  400)
            << what;
        server.expect_unchanged(before, what);
        EXPECT_EQ(settings_file(), file_before) << what;
        EXPECT_EQ(server.documents->save_config_to_string(), xml_before) << what;
    }
}

// Of a backup record in wire format every field but its document counts
// against the bound on its settings half, key and length included: a
// record of small settings with fields it does not know is restored up to
// the bound and refused a byte past it, though its settings pass their own
// check.
TEST_F(HeavySettings, BackupRecordsOtherFieldsCountAgainstTheSettingsBound)
{
    qm4420::Config settings;
    settings.set_serial_port("/dev/ttyS4");
    const std::string settings_field = qm_test::bytes_field(1, settings.SerializeAsString());
    const std::string document = qm_test::bytes_field(2, route_test::sample_config(20.0f, 80.0f, 1));
    // Numbers of field 9, two bytes each, and one of three when the room
    // left is odd, fill the settings half up to `size` bytes.
    const auto record_of = [&](std::size_t size) {
        const std::size_t room = size - settings_field.size();
        const std::string odd = room % 2 == 0 ? "" : number_field(9, 128);
        return settings_field + qm_test::repeated(number_field(9, 0), room - odd.size()) + odd + document;
    };
    const auto put = [this](const std::string& body) {
        return request("PUT", server.url("/qm4420/backup"), {"Content-Type: application/x-protobuf"}, body)
            .status;
    };
    const qm4420::Config before = *server.settings->get();
    EXPECT_EQ(put(record_of(backup_settings_half_limit + 1)), 400);
    server.expect_unchanged(before, "a byte past the bound");
    EXPECT_EQ(put(record_of(backup_settings_half_limit)), 200);
    EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), settings));
}

// Settings stored before the limits (read from the settings file, which is
// never checked) are served as before, and the form still changes them.
TEST_F(HeavySettings, StoredBeyondTheLimitsAreServedAndChangedAsBefore)
{
    const qm4420::Config stored = settings_with(in_groups(20, number_field(1, 5)));
    ASSERT_FALSE(settings_acceptable(stored));
    ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>(stored)));

    EXPECT_EQ(request("GET", server.url("/qm4420/config.txt")).body, stored.DebugString());
    qm4420::Backup record;
    ASSERT_TRUE(record.ParseFromString(request("GET", server.url("/qm4420/backup.bin")).body));
    EXPECT_TRUE(MessageDifferencer::Equals(record.config(), stored));

    EXPECT_EQ(request("POST", server.url("/qm4420/config"),
                      {"Content-Type: application/x-www-form-urlencoded"},
                      "enabled=on&serialPort=%2Fdev%2FttyS9&retries=4")
                  .status,
              200);
    qm4420::Config changed = stored;
    changed.set_enabled(true);
    changed.set_serial_port("/dev/ttyS9");
    changed.set_retries(4);
    changed.set_timeout_milliseconds(1000);
    changed.set_min_brightness(20);
    changed.set_max_brightness(80);
    EXPECT_EQ(server.settings->get()->DebugString(), changed.DebugString());
}

// Settings a settings body brought, as large as it may be, with what the
// service then writes into them (the change time and the limits of a new
// configuration), still come back from a backup of them.
TEST_F(HeavySettings, BackupOfSettingsAsLargeAsASettingsBodyRestores)
{
    qm4420::Config largest;
    // Key and three bytes of length before the port's text.
    largest.set_serial_port(std::string(settings_body_limit - 4, 'p'));
    const std::string body = largest.SerializeAsString();
    ASSERT_EQ(body.size(), static_cast<std::size_t>(settings_body_limit));
    ASSERT_EQ(
        request("PUT", server.url("/qm4420/config"), {"Content-Type: application/x-protobuf"}, body).status,
        200);
    ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
    const qm4420::Config stored = *server.settings->get();
    ASSERT_FALSE(stored.xml_cfg_modified().empty());
    ASSERT_GT(stored.ByteSizeLong(), static_cast<std::size_t>(settings_body_limit));

    const std::string backup = request("GET", server.url("/qm4420/backup.bin")).body;
    ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>()));
    EXPECT_EQ(
        request("PUT", server.url("/qm4420/backup"), {"Content-Type: application/x-protobuf"}, backup).status,
        200);
    EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), stored));
}

// The form may not take the settings past what a restore takes; settings
// stored larger before still take a form that does not grow them.
TEST_F(HeavySettings, FormThatWouldGrowTheSettingsPastTheLimitIsRefused)
{
    // The settings as the form below leaves them, but for the port.
    qm4420::Config stored;
    stored.set_enabled(true);
    stored.set_timeout_milliseconds(1000);
    stored.set_retries(2);
    stored.set_min_brightness(20);
    stored.set_max_brightness(80);
    const auto post_port = [this](const std::string& port) {
        return request("POST", server.url("/qm4420/config"),
                       {"Content-Type: application/x-www-form-urlencoded"}, "enabled=on&serialPort=" + port)
            .status;
    };

    // Ten bytes short of the limit, with room for the change time the
    // service may yet write; a port of ten characters takes it past.
    stored.set_uuid(std::string(1000, 'u'));
    // One byte more of the UUID's length once it is that long.
    stored.set_uuid(std::string(1000 + settings_stored_limit - 10 - settings_weight(stored) - 1, 'u'));
    ASSERT_EQ(settings_weight(stored), settings_stored_limit - 10);
    ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>(stored)));
    const std::string file_before = settings_file();
    EXPECT_EQ(post_port("%2Fdev%2FttyS9"), 400);
    server.expect_unchanged(stored, "port past the limit");
    EXPECT_EQ(settings_file(), file_before);
    // A port of eight characters lands the settings exactly on the limit.
    EXPECT_EQ(post_port("%2Fdev%2FtS9"), 200);
    EXPECT_EQ(settings_weight(*server.settings->get()), settings_stored_limit);

    // Stored past the limit before, with a longer port: the form shortens it.
    stored.set_uuid(std::string(settings_stored_limit + 10, 'u'));
    stored.set_serial_port("/dev/ttyUSB0123");
    ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>(stored)));
    EXPECT_EQ(post_port("%2Fdev%2FttyS9"), 200);
    EXPECT_EQ(server.settings->get()->serial_port(), "/dev/ttyS9");
    EXPECT_EQ(server.settings->get()->uuid(), stored.uuid());
}
