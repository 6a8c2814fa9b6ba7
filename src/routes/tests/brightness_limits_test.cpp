// Brightness limits and levels at every way in from a client: the settings
// in their three formats and the form, the configuration and its dimming
// section, and the backup record. Each refuses what is not a percentage,
// or a minimum above the maximum, and changes nothing.
#include "route_server.h"

#include "service.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using route_test::request;

namespace {

using Send = std::function<route_test::Reply(const route_test::RouteServer&)>;

// Returns a Send closure rather than a reply, so each case can be built up front and run later
// against whichever server the loop holds; the fixed fields come first and `fields` is appended,
// so its min and max are the only brightness fields sent.
Send form(const std::string& fields)
{
    return [fields](const route_test::RouteServer& server) {
        return request("POST", server.url("/qm4420/config"),
                       {"Content-Type: application/x-www-form-urlencoded"},
                       "enabled=on&serialPort=%2Fdev%2FttyS1&timeout=500&retries=1&" + fields);
    };
}

// Captures type and body by value, since the closure outlives the arguments; the type goes out as
// the Content-Type header that picks the format the route parses.
Send settings_put(const std::string& type, const std::string& body)
{
    return [type, body](const route_test::RouteServer& server) {
        return request("PUT", server.url("/qm4420/config"), {"Content-Type: " + type}, body);
    };
}

// Encodes the limits in protobuf wire format; 4294967291u is 2^32 − 5, so the minimum is the
// 32-bit wrap of −5 and must be refused as above 100 rather than read as negative.
std::string settings_wire(unsigned min, unsigned max)
{
    qm4420::Config settings;
    settings.set_enabled(true);
    settings.set_min_brightness(min);
    settings.set_max_brightness(max);
    return settings.SerializeAsString();
}

// Sends no Content-Type header, so these cases depend only on the path and the XML body.
Send syscontrol_put(const std::string& operation, const std::string& body)
{
    return [operation, body](const route_test::RouteServer& server) {
        return request("PUT", server.url("/quellorn/syscontrol/1.0/" + operation), {}, body);
    };
}

// A configuration as sample_config gives it, with the manual level given.
std::string config_with_manual_level(const std::string& level)
{
    // The sample configuration with limits 20 and 80 is the one the loop loads, so only the manual
    // level differs from what the server already holds.
    std::string text = route_test::sample_config(20.0f, 80.0f);
    const std::string stored = "<ManualLevel>50.0</ManualLevel>";
    // If the stored element is missing, the EXPECT_NE fails and the text comes back unchanged, so
    // the case still runs and reports its own status.
    const std::size_t at = text.find(stored);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos
               ? text
               : text.replace(at, stored.size(), "<ManualLevel>" + level + "</ManualLevel>");
}

// The record is serialized once, when the case is built; every call of the closure sends the same
// bytes.
Send backup_put(unsigned min, unsigned max, const std::string& xml)
{
    qm4420::Backup record;
    record.mutable_config()->set_enabled(true);
    record.mutable_config()->set_retries(2);
    record.mutable_config()->set_min_brightness(min);
    record.mutable_config()->set_max_brightness(max);
    record.set_xml(xml);
    // Retries 2 gives the record's settings a value the sample settings may not have, so a wrongly
    // stored record shows up as a changed setting.
    const std::string body = record.SerializeAsString();
    return [body](const route_test::RouteServer& server) {
        return request("PUT", server.url("/qm4420/backup"), {"Content-Type: application/x-protobuf"}, body);
    };
}

TEST(BrightnessLimits, EveryEntryTakesPercentagesWithTheMinimumNotAboveTheMaximum)
{
    struct Case
    {
        const char* name;
        Send send;
        // 0: refused with 400 and nothing changed; else stored with these
        // limits.
        bool stored;
        unsigned min;
        unsigned max;
    };
    const Case cases[] = {
        {"form with a negative minimum", form("min=-5&max=80"), false, 0, 0},
        {"form with a maximum above 100", form("max=300"), false, 0, 0},
        {"form with a number too large for a whole number field", form("min=4294967291&max=80"), false, 0, 0},
        {"form with the whole range", form("min=0&max=100"), true, 0, 100},
        {"form with both at the top", form("min=100&max=100"), true, 100, 100},
        {"JSON with the minimum above the maximum",
         settings_put("application/json", R"({"enabled":true,"minBrightness":90,"maxBrightness":10})"), false,
         0, 0},
        {"text with a maximum above 100", settings_put("text/plain", "max_brightness: 101"), false, 0, 0},
        {"wire with a wrapped minimum",
         settings_put("application/x-protobuf", settings_wire(4294967291u, 80)), false, 0, 0},
        {"JSON with the whole range",
         settings_put("application/json", R"({"minBrightness":0,"maxBrightness":100})"), true, 0, 100},
        {"configuration with a negative minimum",
         syscontrol_put("configuration", route_test::sample_config(-5.0f, 80.0f)), false, 0, 0},
        {"configuration with the minimum above the maximum",
         syscontrol_put("configuration", route_test::sample_config(90.0f, 10.0f)), false, 0, 0},
        {"configuration with a maximum above 100",
         syscontrol_put("configuration", route_test::sample_config(20.0f, 100.5f)), false, 0, 0},
        {"configuration with a manual level above 100",
         syscontrol_put("configuration", config_with_manual_level("256")), false, 0, 0},
        {"configuration with the whole range",
         syscontrol_put("configuration", route_test::sample_config(0.0f, 100.0f)), true, 0, 100},
        {"dimming with a minimum of 256",
         syscontrol_put("configuration/output/0/dimming", "<Dimming><MinLevel>256</MinLevel></Dimming>"),
         false, 0, 0},
        {"dimming with a minimum of -1",
         syscontrol_put("configuration/output/0/dimming", "<Dimming><MinLevel>-1</MinLevel></Dimming>"),
         false, 0, 0},
        {"dimming with a manual level below 0",
         syscontrol_put("configuration/output/0/dimming",
                        "<Dimming><ManualLevel>-0.5</ManualLevel></Dimming>"),
         false, 0, 0},
        {"dimming with a maximum that is no number",
         syscontrol_put("configuration/output/0/dimming", "<Dimming><MaxLevel>nan</MaxLevel></Dimming>"),
         false, 0, 0},
        {"dimming with a minimum above the stored maximum",
         syscontrol_put("configuration/output/0/dimming", "<Dimming><MinLevel>90</MinLevel></Dimming>"),
         false, 0, 0},
        {"dimming with the whole range and the top manual level",
         syscontrol_put("configuration/output/0/dimming",
                        "<Dimming><MinLevel>0</MinLevel><MaxLevel>100</MaxLevel>"
                        "<ManualLevel>100</ManualLevel></Dimming>"),
         true, 0, 100},
        {"backup whose settings have the minimum above the maximum",
         backup_put(90, 10, route_test::sample_config(20.0f, 80.0f)), false, 0, 0},
        {"backup whose settings have a maximum above 100",
         backup_put(20, 300, route_test::sample_config(20.0f, 80.0f)), false, 0, 0},
        {"backup whose configuration has a negative minimum",
         backup_put(20, 80, route_test::sample_config(-5.0f, 80.0f)), false, 0, 0},
        {"backup with the whole range", backup_put(0, 100, route_test::sample_config(0.0f, 100.0f)), true, 0,
         100},
    };
    // A refusal leaves the server as it was, so the next case can use it.
    std::unique_ptr<route_test::RouteServer> fresh;
    // One server serves a run of refused cases; for example "dimming with a minimum above the
    // stored maximum" relies on the stored maximum still being 80 from sample_config(20.0f,
    // 80.0f), so MinLevel 90 exceeds it.
    for (const Case& c : cases) {
        // A new server is built only before the first case and after a stored case, which is the
        // one kind that changes state.
        if (!fresh) {
            fresh = std::make_unique<route_test::RouteServer>();
            ASSERT_TRUE(fresh->documents->parse_config_from_string(route_test::sample_config(20.0f, 80.0f)));
        }
        const route_test::RouteServer& server = *fresh;
        // Both snapshots are taken before the send, because a refused case must leave the settings
        // and the saved document exactly as they are here.
        const auto settings_before = server.settings->get();
        const std::string config_before = server.documents->save_config_to_string();

        const route_test::Reply reply = c.send(server);
        if (c.stored) {
            EXPECT_EQ(reply.status, 200) << c.name;
            EXPECT_EQ(server.settings->get()->min_brightness(), c.min) << c.name;
            EXPECT_EQ(server.settings->get()->max_brightness(), c.max) << c.name;
            // Dropping the server makes the next case start from the sample configuration again
            // instead of the limits this case stored.
            fresh.reset();
            continue;
        }
        EXPECT_EQ(reply.status, 400) << c.name;
        // A refusal must change neither the settings, nor the document, nor raise a
        // configuration-changed notice, since any of these would leak into the next case on the
        // same server.
        server.expect_unchanged(*settings_before, c.name);
        EXPECT_EQ(server.documents->save_config_to_string(), config_before) << c.name;
        EXPECT_FALSE(server.config_changed->take()) << c.name;
    }
}

// The form's refusal is its own page, as for a minimum above the maximum.
TEST(BrightnessLimits, FormRefusesALimitOutsideThePercentagesWithItsPage)
{
    route_test::RouteServer server;
    // The form Send is called directly on a fresh server; −5 is refused before the minimum is
    // compared with the maximum of 80.
    const route_test::Reply reply = form("min=-5&max=80")(server);
    EXPECT_EQ(reply.status, 400);
    // Both phrases are looked for in the body, so a bare 400 without the form's error page fails
    // this test.
    EXPECT_NE(reply.body.find("Failed to Save Configuration"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("Bad request"), std::string::npos) << reply.body;
}

} // namespace
