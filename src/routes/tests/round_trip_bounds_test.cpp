// What the service serves of a state it took, the settings and backup
// records in each form and the configuration, the matching PUT takes back
// and restores: settings as large as they may be stored and a document whose
// stored form is as large as it may be, holding the characters each form
// escapes, and the most of those each form escapes most.
#include "route_server.h"

#include "cache.h"
#include "config/config_root.h"
#include "routes/request_body.h"
#include "service.pb.h"
#include "settings/settings_checks.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using google::protobuf::util::MessageDifferencer;
using route_test::request;

namespace {

// Characters the forms escape: quotes, backslash, markup, tab and newline,
// and text that is not ASCII (U+00E9; U+00AD and U+2028, which JSON writes
// as \u escapes).
const std::string escaped_characters = "\"'\\<>&\t\n\xc3\xa9\xc2\xad\xe2\x80\xa8";
// What text and JSON escape most, 4 and 6 bytes: a control byte in the
// settings' strings, DEL in a document's text.
constexpr char control_byte = '\x01';
constexpr char del = '\x7f';

struct Form
{
    const char* name;
    const char* suffix;
    const char* type;
    long long message_body_limits::*limit;
};
const Form forms[] = {
    {"wire", ".bin", "application/x-protobuf", &message_body_limits::wire},
    {"text", ".txt", "text/plain", &message_body_limits::text},
    {"JSON", ".json", "application/json", &message_body_limits::json},
};

// Settings of every field, as large as they may be stored (see
// settings_weight): the port holds the escaped characters and then control
// bytes.
qm4420::Config largest_settings(unsigned min_level, unsigned max_level)
{
    qm4420::Config settings;
    settings.set_rev(-1);
    settings.set_enabled(true);
    settings.set_timeout_milliseconds(4294967295U);
    settings.set_retries(max_retries);
    settings.set_uuid("0b5e8a5c-4f0e-4c56-9a43-1c3a0f0e6d21");
    settings.set_xml_cfg_modified("2021-12-03T14:05:09Z");
    settings.set_min_brightness(min_level);
    settings.set_max_brightness(max_level);
    // Key and three bytes of length before the port's text.
    const std::size_t port = settings_stored_limit - settings_weight(settings) - 4;
    settings.set_serial_port(escaped_characters +
                             std::string(port - escaped_characters.size(), control_byte));
    EXPECT_EQ(settings_weight(settings), settings_stored_limit);
    EXPECT_TRUE(settings_acceptable(settings));
    return settings;
}

// The sample configuration with limits of 0.0, the narrowest, and a
// description and time zone that make its stored form exactly
// config_document_limit: the escaped characters, then DEL, in two text
// nodes, as libxml2 takes none above 10 MB.
std::string largest_document()
{
    const std::string sample = route_test::sample_config(0.0f, 0.0f);
    VpCfg::CConfig config;
    EXPECT_EQ(0, config.Load(sample.data(), static_cast<unsigned>(sample.size())));
    config.Description = escaped_characters;
    config.TimeZone = std::string(1, del);
    std::string text;
    EXPECT_EQ(1, config.SerializeToString(text));
    const std::size_t fill = config_document_limit - text.size();
    config.Description += std::string(fill / 2, del);
    config.TimeZone += std::string(fill - fill / 2, del);
    EXPECT_EQ(1, config.SerializeToString(text));
    EXPECT_EQ(text.size(), config_document_limit);
    return text;
}

class RoundTrips : public testing::Test
{
protected:
    route_test::Reply get(const std::string& path) const { return request("GET", server.url(path)); }
    route_test::Reply put(const std::string& path, const std::string& type, const std::string& body) const
    {
        return request("PUT", server.url(path), {"Content-Type: " + type}, body);
    }

    // Stores the largest document through a configuration PUT, then settings
    // with limits of 100 through a settings PUT: the document is then served
    // as config_served_limit bytes.
    void store_largest_state()
    {
        ASSERT_EQ(put("/quellorn/syscontrol/1.0/configuration", "text/xml", largest_document()).status, 200);
        settings = largest_settings(highest_brightness, highest_brightness);
        ASSERT_EQ(put("/qm4420/config", "application/x-protobuf", settings.SerializeAsString()).status, 200);
        served = server.documents->save_config_to_string();
        ASSERT_EQ(served.size(), config_served_limit);
        ASSERT_NE(served.find(del), std::string::npos);
    }

    // The reply within the form's limit, and within a thousandth of it: the
    // limit is what the largest state needs.
    static void expect_near_the_limit(const std::string& body, long long limit, const std::string& what)
    {
        EXPECT_LE(static_cast<long long>(body.size()), limit) << what;
        EXPECT_GT(static_cast<long long>(body.size()), limit - limit / 1000) << what;
    }

    route_test::RouteServer server;
    qm4420::Config settings;
    std::string served;
};

} // namespace

TEST_F(RoundTrips, SettingsAsLargeAsTheyAreStoredComeBackInEachForm)
{
    const qm4420::Config largest = largest_settings(lowest_brightness, highest_brightness);
    ASSERT_EQ(put("/qm4420/config", "application/x-protobuf", largest.SerializeAsString()).status, 200);
    for (const Form& form : forms) {
        const auto served_settings = get(std::string("/qm4420/config") + form.suffix);
        ASSERT_EQ(served_settings.status, 200) << form.name;
        expect_near_the_limit(served_settings.body, settings_message_limits.*form.limit, form.name);
        ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>()));
        EXPECT_EQ(put("/qm4420/config", form.type, served_settings.body).status, 200) << form.name;
        EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), largest)) << form.name;
    }
}

// A document stored at config_document_limit with limits of 0.0 is served
// longer once the settings give it limits of 100.0, and that is taken back.
TEST_F(RoundTrips, ConfigurationServedWithWiderLimitsComesBack)
{
    store_largest_state();
    const auto reply = get("/quellorn/syscontrol/1.0/configuration");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(static_cast<long long>(reply.body.size()), document_body_limit);
    EXPECT_EQ(put("/quellorn/syscontrol/1.0/configuration", "text/xml", reply.body).status, 200);
    EXPECT_TRUE(server.documents->save_config_to_string() == served);
}

TEST_F(RoundTrips, BackupRecordsOfTheLargestStateRestoreInEachForm)
{
    store_largest_state();
    const std::string small = route_test::sample_config();
    for (const Form& form : forms) {
        const auto record = get(std::string("/qm4420/backup") + form.suffix);
        ASSERT_EQ(record.status, 200) << form.name;
        expect_near_the_limit(record.body, backup_body_limits.*form.limit, form.name);
        // Another state, which the restore replaces.
        ASSERT_TRUE(server.documents->parse_config_from_string(small));
        ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>()));
        EXPECT_EQ(put("/qm4420/backup", form.type, record.body).status, 200) << form.name;
        EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), settings)) << form.name;
        EXPECT_TRUE(server.documents->save_config_to_string() == served) << form.name;
    }
}

// Settings restored as large as they may be, without the service's own
// fields, still come back from a backup once the service has written them:
// the change time and the limits of a configuration change.
TEST_F(RoundTrips, SettingsRestoredAtTheBoundComeBackOnceTheServiceWritesItsFields)
{
    qm4420::Backup record;
    // Key and three bytes of length before the port's text.
    record.mutable_config()->set_serial_port(std::string(settings_wire_limit - 4, 'p'));
    ASSERT_EQ(settings_weight(record.config()), settings_stored_limit);
    record.set_xml(route_test::sample_config());
    ASSERT_EQ(put("/qm4420/backup", "application/x-protobuf", record.SerializeAsString()).status, 200);
    ASSERT_EQ(
        put("/quellorn/syscontrol/1.0/configuration", "text/xml", route_test::sample_config(5.0f, 100.0f))
            .status,
        200);
    const qm4420::Config grown = *server.settings->get();
    ASSERT_FALSE(grown.xml_cfg_modified().empty());
    ASSERT_GT(grown.ByteSizeLong(), settings_wire_limit);

    const auto backup = get("/qm4420/backup.bin");
    ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>()));
    EXPECT_EQ(put("/qm4420/backup", "application/x-protobuf", backup.body).status, 200);
    EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), grown));
}
