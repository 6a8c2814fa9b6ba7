// The settings route over the real settings store: PUT in three forms with
// "If-Match", and the settings form's POST.
#include "route_server.h"
#include "routes/http_context.h"

#include "service.pb.h"

#include "qm_test/held_step.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

using route_test::request;

namespace {

// The tag of the stored settings, as the route gives it.
std::string settings_tag(const route_test::RouteServer& server)
{
    return calc_hash(std::shared_ptr<const google::protobuf::Message>(server.settings->get()));
}

route_test::Reply put_settings(const route_test::RouteServer& server, const std::vector<std::string>& headers,
                               const std::string& body)
{
    return request("PUT", server.url("/qm4420/config"), headers, body);
}

route_test::Reply post_form(const route_test::RouteServer& server, const std::string& body,
                            const std::string& type = "application/x-www-form-urlencoded")
{
    return request("POST", server.url("/qm4420/config"), {"Content-Type: " + type}, body);
}

class SettingsRoute : public testing::Test
{
protected:
    std::string tag() const { return settings_tag(server); }
    route_test::Reply put(const std::vector<std::string>& headers, const std::string& body) const
    {
        return put_settings(server, headers, body);
    }
    route_test::Reply post(const std::string& body,
                           const std::string& type = "application/x-www-form-urlencoded") const
    {
        return post_form(server, body, type);
    }

    route_test::RouteServer server;
};

// What the route is given in place of the settings store: every call goes on
// to the real store, and one request can be held on its way there. Once told
// what to hold, the first `update` that comes waits in `held()` before it
// goes on to the store (so without the store's lock); with reads held too,
// the first `get` that comes first waits there instead, once it has its
// copy. Each `update` is counted in `updates` as it comes, before it waits or
// goes on.
class HoldingSettings : public app_config
{
public:
    enum class Hold
    {
        first_update,
        first_read_or_update,
    };

    explicit HoldingSettings(std::shared_ptr<app_config> real) : real_(std::move(real)) {}

    // Holds the next such call in a new step. Told only while no request is
    // held.
    void hold(Hold what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        step_ = std::make_unique<qm_test::HeldStep>();
        hold_ = what;
        armed_ = true;
    }
    // The step the last `hold` made; letting it go lets the held call go on.
    qm_test::HeldStep& held()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return *step_;
    }

    void save_service_definition(const std::string& path) override { real_->save_service_definition(path); }
    bool set(const std::shared_ptr<qm4420::Config>& settings) override { return real_->set(settings); }
    bool enabled() const override { return real_->enabled(); }

    std::shared_ptr<qm4420::Config> get() const override
    {
        auto copy = real_->get();
        if (auto* step = take_hold(false)) {
            step->arrive_and_wait();
        }
        return copy;
    }

    bool update(const std::function<bool(qm4420::Config&)>& change) override
    {
        updates.arrive();
        if (auto* step = take_hold(true)) {
            step->arrive_and_wait();
        }
        return real_->update(change);
    }

    qm_test::Arrivals updates;

private:
    // The step to wait in when the call is the one to hold, else null; a
    // call is held only once.
    qm_test::HeldStep* take_hold(bool is_update) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!armed_ || (!is_update && hold_ != Hold::first_read_or_update)) {
            return nullptr;
        }
        armed_ = false;
        return step_.get();
    }

    const std::shared_ptr<app_config> real_;
    mutable std::mutex mutex_;
    std::unique_ptr<qm_test::HeldStep> step_ = std::make_unique<qm_test::HeldStep>();
    Hold hold_ = Hold::first_update;
    mutable bool armed_ = false;
};

// The settings route over a store that can hold one of its requests.
class HeldSettingsRoute : public testing::Test
{
protected:
    // Lets a held request go before the server waits for its workers.
    ~HeldSettingsRoute() override { holding->held().release(); }

    std::shared_ptr<HoldingSettings> holding;
    route_test::RouteServer server{{[this](std::shared_ptr<app_config> real) {
                                        holding = std::make_shared<HoldingSettings>(std::move(real));
                                        return holding;
                                    },
                                    {}}};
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

// Two PUTs with the same "If-Match" tag: the first is held on its way to
// change the store while the second comes to change it too, then the first
// goes on. Compared with the stored settings within the store's change, the
// tag lets only the one stored first through; the other sees its settings
// and fails. Compared before the change, both tags would match and both
// PUTs be stored.
TEST_F(HeldSettingsRoute, OfTwoPutsWithTheSameTagOnlyOneIsStored)
{
    const std::string tag = "If-Match: " + settings_tag(server);
    const std::string ports[] = {"/dev/ttyS1", "/dev/ttyS2"};
    route_test::Reply replies[2];
    const auto put_port = [&](int i) {
        replies[i] = put_settings(server, {json_type, tag}, "{\"serialPort\":\"" + ports[i] + "\"}");
    };
    holding->hold(HoldingSettings::Hold::first_update);
    std::thread first(put_port, 0);
    EXPECT_TRUE(holding->held().wait_arrived()) << "the first PUT never came to change the settings";
    std::thread second(put_port, 1);
    // Once it has come to change the store, a tag compared before the
    // change has been compared.
    EXPECT_TRUE(holding->updates.wait_for(2)) << "the second PUT never came to change the settings";
    holding->held().release();
    first.join();
    second.join();

    const int stored = replies[0].status == 200 ? 0 : 1;
    EXPECT_EQ(replies[stored].status, 200);
    EXPECT_EQ(replies[1 - stored].status, 412) << "both PUTs were answered " << replies[stored].status;
    EXPECT_EQ(server.settings->get()->serial_port(), ports[stored]);
}

// A settings change stored by another client (the serial port, the UUID)
// while the form's POST is between reading the settings and storing its own
// is kept in the fields the form leaves alone: the form changes the settings
// in one step. The POST is held on its first way to the store, to read or to
// change it, while the other change is stored.
TEST_F(HeldSettingsRoute, FormKeepsAChangeStoredMeanwhileInTheFieldsItLeavesAlone)
{
    struct Case
    {
        const char* form;
        // The other client's change and what of it must be kept.
        std::function<void(qm4420::Config&)> other;
        std::function<void(const qm4420::Config&)> check;
    };
    const Case cases[] = {
        {"enabled=on&serialPort=%2Fdev%2FttyS3&timeout=600&retries=4&min=10&max=90",
         [](qm4420::Config& settings) { settings.set_uuid("5e1f0c2a-3b4d-4e6f-8a9b-0c1d2e3f4a5b"); },
         [](const qm4420::Config& stored) {
             EXPECT_EQ(stored.uuid(), "5e1f0c2a-3b4d-4e6f-8a9b-0c1d2e3f4a5b");
             EXPECT_TRUE(stored.enabled());
             EXPECT_EQ(stored.serial_port(), "/dev/ttyS3");
             EXPECT_EQ(stored.retries(), 4u);
         }},
        // Switching off sets nothing else.
        {"",
         [](qm4420::Config& settings) {
             settings.set_serial_port("/dev/ttyUSB7");
             settings.set_timeout_milliseconds(321);
         },
         [](const qm4420::Config& stored) {
             EXPECT_FALSE(stored.enabled());
             EXPECT_EQ(stored.serial_port(), "/dev/ttyUSB7");
             EXPECT_EQ(stored.timeout_milliseconds(), 321u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        holding->hold(HoldingSettings::Hold::first_read_or_update);
        route_test::Reply posted;
        std::thread post([&] { posted = post_form(server, c.form); });
        const bool arrived = holding->held().wait_arrived();
        EXPECT_TRUE(arrived) << "the POST never read or changed the settings";
        if (arrived) {
            // The held POST has no lock of the store: the other change is
            // stored at once.
            EXPECT_TRUE(server.settings->update([&c](qm4420::Config& settings) {
                c.other(settings);
                return true;
            }));
        }
        holding->held().release();
        post.join();

        EXPECT_EQ(posted.status, 200);
        c.check(*server.settings->get());
    }
}
