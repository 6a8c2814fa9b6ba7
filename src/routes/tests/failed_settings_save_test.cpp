// Every way in from a client that stores the settings, while the settings
// file cannot be saved: the settings in three formats and the form, the
// backup restore, and the configuration and its dimming section, which
// bring their limits into the settings. Each answers an error and changes
// nothing, and goes through once the file can be saved again.
#include "route_server.h"

#include "qm_test/file_bytes.h"
#include "service.pb.h"
#include "settings/proto_file.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using google::protobuf::util::MessageDifferencer;
using route_test::request;

namespace {

using Send = std::function<route_test::Reply(const route_test::RouteServer&)>;

// Every request below stores these limits.
constexpr unsigned new_min = 30;
// Both differ from the 20 and 80 of the configuration each case starts from, so a stored request
// shows in the limits.
constexpr unsigned new_max = 70;

qm4420::Config new_settings()
{
    qm4420::Config settings;
    settings.set_enabled(true);
    settings.set_serial_port("/dev/ttyS9");
    settings.set_retries(2);
    settings.set_min_brightness(new_min);
    settings.set_max_brightness(new_max);
    return settings;
}

// The type and body are captured by value, so the returned request outlives its arguments and can
// be sent twice.
Send settings_put(const std::string& type, const std::string& body)
{
    return [type, body](const route_test::RouteServer& server) {
        return request("PUT", server.url("/qm4420/config"), {"Content-Type: " + type}, body);
    };
}

Send form_post()
{
    return [](const route_test::RouteServer& server) {
        return request(
            "POST", server.url("/qm4420/config"), {"Content-Type: application/x-www-form-urlencoded"},
            "enabled=on&serialPort=%2Fdev%2FttyS9&timeout=500&retries=2&min=" + std::to_string(new_min) +
                "&max=" + std::to_string(new_max));
    };
}

// The record is serialized once, when the request is built, so the refused and the stored attempt
// send the same bytes.
Send backup_put()
{
    qm4420::Backup record;
    *record.mutable_config() = new_settings();
    // The configuration in the record carries the same limits as the settings, so the restore asks
    // for one consistent pair.
    record.set_xml(route_test::sample_config(new_min, new_max, 3));
    const std::string body = record.SerializeAsString();
    return [body](const route_test::RouteServer& server) {
        return request("PUT", server.url("/qm4420/backup"), {"Content-Type: application/x-protobuf"}, body);
    };
}

// These routes are sent with no Content-Type header.
Send syscontrol_put(const std::string& operation, const std::string& body)
{
    return [operation, body](const route_test::RouteServer& server) {
        return request("PUT", server.url("/quellorn/syscontrol/1.0/" + operation), {}, body);
    };
}

TEST(FailedSettingsSave, EveryEntryAnswersAnErrorAndChangesNothing)
{
    struct Case
    {
        const char* name;
        Send send;
        // A word of the page that answers the failure.
        const char* page;
        // The notifier a stored change raises: the configuration's, else the
        // settings'.
        bool announces_configuration;
    };
    // The JSON uses the protobuf JSON field names in camelCase, such as "minBrightness" for
    // `min_brightness`.
    const std::string json = R"({"enabled":true,"serialPort":"/dev/ttyS9","retries":2,"minBrightness":)" +
                             std::to_string(new_min) + R"(,"maxBrightness":)" + std::to_string(new_max) + "}";
    const Case cases[] = {
        {"settings in wire format",
         settings_put("application/x-protobuf", new_settings().SerializeAsString()), "Internal Server Error",
         false},
        {"settings as text", settings_put("text/plain", new_settings().DebugString()),
         "Internal Server Error", false},
        {"settings as JSON", settings_put("application/json", json), "Internal Server Error", false},
        {"the form", form_post(), "Failed to Save Configuration", false},
        {"a backup restore", backup_put(), "Internal Server Error", false},
        {"a configuration", syscontrol_put("configuration", route_test::sample_config(new_min, new_max, 3)),
         "Internal Server Error", true},
        {"a dimming section",
         syscontrol_put("configuration/output/0/dimming",
                        "<Dimming><MinLevel>" + std::to_string(new_min) + "</MinLevel><MaxLevel>" +
                            std::to_string(new_max) + "</MaxLevel></Dimming>"),
         "Internal Server Error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so blocked saves, stored settings and raised notifiers never
        // carry over into the next case.
        route_test::RouteServer server;
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config(20.0f, 80.0f)));
        // The settings file is read as raw bytes both before and after, so a partial write would
        // be caught as well as a full one.
        const std::string settings_file = server.dir.file("qm4420.conf");
        const auto settings_before = server.settings->get();
        const std::string file_before = qm_test::read_bytes(settings_file);
        const std::string config_before = server.documents->save_config_to_string();

        // With saves blocked, each entry point must answer 500 and leave the settings in memory,
        // the file and the configuration as they were.
        server.block_settings_saves();
        const route_test::Reply refused = c.send(server);
        EXPECT_EQ(refused.status, 500);
        EXPECT_NE(refused.body.find(c.page), std::string::npos) << refused.body;
        EXPECT_EQ(refused.body.find("Saved Successfully"), std::string::npos) << refused.body;
        server.expect_unchanged(*settings_before, c.name);
        EXPECT_EQ(qm_test::read_bytes(settings_file), file_before);
        EXPECT_EQ(server.documents->save_config_to_string(), config_before);
        EXPECT_FALSE(server.config_changed->take());

        server.unblock_settings_saves();
        // The same request is sent again once saves work, which shows the refusal came from the
        // blocked save and not from the body.
        const route_test::Reply stored = c.send(server);
        EXPECT_EQ(stored.status, 200);
        const auto settings_after = server.settings->get();
        EXPECT_EQ(settings_after->min_brightness(), new_min);
        EXPECT_EQ(settings_after->max_brightness(), new_max);
        // The file on disk holds exactly what is now stored in memory.
        EXPECT_TRUE(MessageDifferencer::Equals(*settings_after, *load_as<qm4420::Config>(settings_file)));
        // Exactly one notifier is raised: the configuration's for the syscontrol routes, otherwise
        // the settings'.
        EXPECT_EQ(server.config_changed->take(), c.announces_configuration);
        EXPECT_EQ(server.settings_changed->take(), !c.announces_configuration);
    }
}

} // namespace
