// The settings route over the real settings store: PUT in three forms with
// "If-Match", and the settings form's POST.
#include "route_server.h"
#include "routes/http_context.h"

#include "service.pb.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

using route_test::request;

namespace {

class SettingsRoute : public testing::Test
{
protected:
    std::string tag() const
    {
        return calc_hash(std::shared_ptr<const google::protobuf::Message>(server.settings->get()));
    }
    route_test::Reply put(const std::vector<std::string>& headers, const std::string& body) const
    {
        return request("PUT", server.url("/qm4420/config"), headers, body);
    }
    route_test::Reply post(const std::string& body,
                           const std::string& type = "application/x-www-form-urlencoded") const
    {
        return request("POST", server.url("/qm4420/config"), {"Content-Type: " + type}, body);
    }

    route_test::RouteServer server;
};

const std::string json_type = "Content-Type: application/json";

} // namespace

TEST_F(SettingsRoute, PutStoresExactlyTheBodyAndAnnouncesIt)
{
    const auto reply = put({json_type}, "{\"enabled\":true,\"serialPort\":\"/dev/ttyS2\",\"retries\":4}");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("<h1>OK</h1>"), std::string::npos);
    const auto stored = server.settings->get();
    EXPECT_TRUE(stored->enabled());
    EXPECT_EQ(stored->serial_port(), "/dev/ttyS2");
    EXPECT_EQ(stored->retries(), 4u);
    // Every field the body leaves out takes its default, the UUID included.
    EXPECT_EQ(stored->uuid(), "");
    EXPECT_EQ(stored->timeout_milliseconds(), 0u);
    EXPECT_TRUE(server.settings_changed->take());

    qm4420::Config wire;
    wire.set_serial_port("/dev/ttyUSB0");
    EXPECT_EQ(put({"Content-Type: application/x-protobuf"}, wire.SerializeAsString()).status, 200);
    EXPECT_EQ(server.settings->get()->serial_port(), "/dev/ttyUSB0");
    EXPECT_EQ(put({"Content-Type: text/plain"}, "max_brightness: 70").status, 200);
    EXPECT_EQ(server.settings->get()->max_brightness(), 70u);
}

TEST_F(SettingsRoute, IfMatchGuardsPut)
{
    const std::string body = "{\"serialPort\":\"/dev/ttyS5\"}";
    const auto before = *server.settings->get();
    const std::string outdated = tag();
    ASSERT_EQ(put({json_type, "If-Match: *"}, "{\"retries\":3}").status, 200);
    server.settings_changed->take();
    const auto current = *server.settings->get();

    for (const std::string& stale : {outdated, "\"" + tag() + "\"", std::string("junk")}) {
        EXPECT_EQ(put({json_type, "If-Match: " + stale}, body).status, 412) << stale;
        server.expect_unchanged(current, "If-Match " + stale);
    }
    // A body that does not parse is refused before the tag is looked at.
    EXPECT_EQ(put({json_type, "If-Match: junk"}, "{").status, 400);
    EXPECT_EQ(put({json_type, "If-Match: " + tag()}, body).status, 200);
    EXPECT_EQ(server.settings->get()->serial_port(), "/dev/ttyS5");
    EXPECT_NE(before.serial_port(), "/dev/ttyS5");
}

TEST_F(SettingsRoute, PutRefusesBodiesThatDoNotParseInTheNamedForm)
{
    const auto before = *server.settings->get();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{json_type}, "{\"unknownField\":1}"},
        {{json_type}, "not json"},
        {{"Content-Type: text/plain; charset=utf-8"}, "enabled: true"},
        {{"Content-Type: application/xml"}, "<Config/>"},
        {{}, "enabled: true"},
        {{"Content-Type: text/plain"}, "enabled: perhaps"},
        {{"Content-Type: application/x-protobuf"}, "\x0a\xff"},
        {{"Content-Type: text/plain"}, "serial_port: \"\\377\""},
        {{"Content-Type: application/x-protobuf"}, std::string("\x1a\x01\xff", 3)},
        // More attempts than the settings page offers would hold the serial
        // line in one exchange for as long.
        {{json_type}, "{\"enabled\":true,\"retries\":6}"},
        {{"Content-Type: text/plain"}, "retries: 1000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(put(c.first, c.second).status, 400) << c.second;
        server.expect_unchanged(before, c.second);
    }
}

TEST_F(SettingsRoute, PostOfTheForm)
{
    struct Case
    {
        std::string body;
        bool enabled;
        std::string port;
        unsigned timeout, retries, min, max;
    };
    const Case cases[] = {
        {"enabled=on", true, "", 1000, 2, 20, 80},
        {"enabled=on&serialPort=%2Fdev%2FttyS0&timeout=500&retries=3&min=5&max=60", true, "/dev/ttyS0", 500,
         3, 5, 60},
        {"enabled=on&min=abc&max=", true, "", 1000, 2, 0, 100},
        {"enabled=on&timeout=250ms&retries=x", true, "", 250, 2, 20, 80},
        {"enabled=on&timeout=-5", true, "", 4294967291u, 2, 20, 80},
        {"enabled=on&min=50&max=50", true, "", 1000, 2, 50, 50},
        {"enabled=on&retries=5", true, "", 1000, 5, 20, 80},
    };
    for (const auto& c : cases) {
        const auto reply = post(c.body);
        EXPECT_EQ(reply.status, 200) << c.body;
        EXPECT_NE(reply.body.find("<h1>Saved Successfully</h1></header><main id=\"content\"><h3><a "
                                  "href=\"config.html\">Return</a></h3>"),
                  std::string::npos)
            << c.body;
        const auto stored = server.settings->get();
        EXPECT_EQ(stored->enabled(), c.enabled) << c.body;
        EXPECT_EQ(stored->serial_port(), c.port) << c.body;
        EXPECT_EQ(stored->timeout_milliseconds(), c.timeout) << c.body;
        EXPECT_EQ(stored->retries(), c.retries) << c.body;
        EXPECT_EQ(stored->min_brightness(), c.min) << c.body;
        EXPECT_EQ(stored->max_brightness(), c.max) << c.body;
        EXPECT_FALSE(stored->uuid().empty()) << c.body;
        EXPECT_TRUE(server.settings_changed->take()) << c.body;
    }
}

TEST_F(SettingsRoute, PostWithoutEnabledOnlySwitchesOff)
{
    ASSERT_EQ(post("enabled=on&serialPort=ttyS9&timeout=700&retries=1&min=3&max=9").status, 200);
    auto expected = *server.settings->get();
    expected.set_enabled(false);
    EXPECT_EQ(post("serialPort=other&min=90&max=10").status, 200);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*server.settings->get(), expected));

    // Switching off goes through even when the stored settings (a file, say)
    // hold more attempts than a client may set.
    expected.set_enabled(true);
    expected.set_retries(1000000);
    server.settings->set(std::make_shared<qm4420::Config>(expected));
    EXPECT_EQ(post("").status, 200);
    EXPECT_FALSE(server.settings->get()->enabled());
}

TEST_F(SettingsRoute, PostRefusals)
{
    const auto before = *server.settings->get();
    server.settings_changed->take();
    const std::string failure = "<h1>Failed to Save Configuration</h1></header><main id=\"content\"><h3>Bad "
                                "request<br><a href=\"config.html\">Return</a></h3>";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"application/x-www-form-urlencoded", "enabled=on&min=90&max=10"},
        {"application/x-www-form-urlencoded", "enabled=on&retries=6"},
        {"application/x-www-form-urlencoded", "enabled=on&retries=-1"},
        {"application/x-www-form-urlencoded; charset=UTF-8", "enabled=on"},
        {"multipart/form-data", "enabled=on"},
        {"", "enabled=on"},
    };
    for (const auto& c : cases) {
        const auto reply = c.first.empty() ? request("POST", server.url("/qm4420/config"), {}, c.second)
                                           : post(c.second, c.first);
        EXPECT_EQ(reply.status, 400) << c.first << " " << c.second;
        EXPECT_NE(reply.body.find(failure), std::string::npos) << reply.body;
        server.expect_unchanged(before, c.first + " " + c.second);
    }
}
