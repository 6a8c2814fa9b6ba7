// The system-control route: documents as XML, configuration and dimming
// changes, and its failure table.
#include "route_server.h"
#include "routes/http_context.h"

#include "config/config_root.h"
#include "config/outputs.h"
#include "qm_test/held_step.h"
#include "qm_test/log_capture.h"
#include "qm_test/wait_until.h"
#include "status/status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using route_test::head;
using route_test::raw_request;
using route_test::request;

namespace {

const std::string base = "/quellorn/syscontrol/1.0/";

class SystemControl : public testing::Test
{
protected:
    route_test::Reply get(const std::string& operation) const
    {
        return request("GET", server.url(base + operation));
    }
    route_test::Reply put(const std::string& operation, const std::string& body,
                          std::vector<std::string> headers = {}) const
    {
        return request("PUT", server.url(base + operation), headers, body);
    }
    float manual_level() const
    {
        const auto config = server.documents->get_config();
        auto* output = dynamic_cast<VpCfg::CVessix6Output*>(config->Outputs[0]);
        return output == nullptr ? -1.0f : output->Dimming.ManualLevel;
    }

    route_test::RouteServer server;
};

// A document cache that passes every call on to the server's own. Once
// armed, it holds the first request that reads the configuration, just
// after its copy was read or inside its change, until the test lets it go;
// it counts the calls that store or change the configuration.
class HoldingDocuments : public route_test::PassingDocuments
{
public:
    using PassingDocuments::PassingDocuments;

    std::shared_ptr<VpCfg::CConfig> get_config() override
    {
        auto copy = inner_->get_config();
        held.hold_if_armed(armed);
        return copy;
    }
    bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) override
    {
        ++changes;
        return inner_->set_config(config);
    }
    bool update_config(const config_change& change) override
    {
        ++changes;
        return inner_->update_config([&](const config_reader& current) {
            held.hold_if_armed(armed);
            return change(current);
        });
    }

    std::atomic<int> changes{0};
    std::atomic<bool> armed{false};
    qm_test::HeldStep held;
};

// Two requests that change the configuration at once: the first is held
// once it has read the document it changes, and let go once the second has
// come to store or change the document.
class ConfigurationChangesAtOnce : public testing::Test
{
protected:
    ConfigurationChangesAtOnce()
        : server(route_test::StoreWrappers{nullptr, [this](std::shared_ptr<cache> inner) {
                                               holding = std::make_shared<HoldingDocuments>(std::move(inner));
                                               return holding;
                                           }})
    {
    }

    route_test::Reply put(const std::string& operation, const std::string& body,
                          const std::vector<std::string>& headers = {}) const
    {
        return request("PUT", server.url(base + operation), headers, body);
    }

    // The replies to the first and the second request.
    std::pair<int, int> send_at_once(std::function<route_test::Reply()> first,
                                     std::function<route_test::Reply()> second)
    {
        const int changes_before = holding->changes;
        holding->armed = true;
        auto first_reply = std::async(std::launch::async, first);
        EXPECT_TRUE(holding->held.wait_arrived());
        const int first_changes = holding->changes - changes_before;
        auto second_reply = std::async(std::launch::async, second);
        // The second request is awaited until it comes to the store, or is
        // answered without coming there, which fails at once.
        qm_test::wait_until([&] {
            return holding->changes - changes_before >= first_changes + 1 ||
                   second_reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        EXPECT_EQ(holding->changes - changes_before, first_changes + 1) << "the second request never came";
        holding->held.release();
        const int first_status = first_reply.get().status;
        return {first_status, second_reply.get().status};
    }

    std::size_t clusters() const
    {
        const auto config = server.documents->get_config();
        return dynamic_cast<VpCfg::CVessix6Output&>(*config->Outputs[0]).DisplayInterfaces.size();
    }

    std::shared_ptr<HoldingDocuments> holding;
    route_test::RouteServer server;
};

} // namespace

// A configuration stored while a dimming change is on its way is not undone
// by it: the dimming is read into the stored document in the same step.
TEST_F(ConfigurationChangesAtOnce, DimmingChangeNeverUndoesADocumentStoredMeanwhile)
{
    ASSERT_EQ(put("configuration", route_test::sample_config(10.0f, 90.0f, 2)).status, 200);
    const auto replies = send_at_once(
        [this] {
            return put("configuration/output/0/dimming", "<Dimming><ManualLevel>33</ManualLevel></Dimming>");
        },
        [this] { return put("configuration", route_test::sample_config(10.0f, 90.0f, 3)); });
    EXPECT_EQ(replies, std::make_pair(200, 200));
    EXPECT_EQ(clusters(), 3u);
}

// Two changes sent with the same tag: the tag is compared with the document
// each replaces, in the step that stores it, so only the first is stored.
TEST_F(ConfigurationChangesAtOnce, OnlyOneOfTwoChangesWithTheSameTagIsStored)
{
    ASSERT_EQ(put("configuration", route_test::sample_config(10.0f, 90.0f, 2)).status, 200);
    const std::string tag = "If-Match: " + calc_hash(server.documents->save_config_to_string());
    const auto replies =
        send_at_once([&] { return put("configuration", route_test::sample_config(10.0f, 90.0f, 3), {tag}); },
                     [&] { return put("configuration", route_test::sample_config(10.0f, 90.0f, 4), {tag}); });
    EXPECT_EQ(replies, std::make_pair(200, 412));
    EXPECT_EQ(clusters(), 3u);
}

TEST_F(SystemControl, TestPatternListIsTheFixedXmlText)
{
    const std::string reply = server.raw(raw_request("GET", base + "testpatternlist"));
    const std::string expected_head =
        head({"HTTP/1.1 200 OK", "Content-Type: text/xml", "Content-Length: 269"});
    ASSERT_EQ(reply.substr(0, expected_head.size()), expected_head);
    const std::string list = reply.substr(expected_head.size());
    EXPECT_EQ(list.size(), 269u);
    EXPECT_EQ(list.rfind("<TestPatternList>\n<PlayerGenerated>\n<Name>all_on_red</Name>\n", 0), 0u);
    EXPECT_NE(list.find("<DisplayInterface>\n<Name>vx6_st-pixeltest_lod</Name>\n</DisplayInterface>\n"),
              std::string::npos);
    EXPECT_EQ(list.find('\r'), std::string::npos);
}

TEST_F(SystemControl, ConfigurationRoundTripGuardedByIfMatch)
{
    EXPECT_EQ(get("configuration").status, 500);
    ASSERT_EQ(put("configuration", route_test::sample_config()).status, 200);
    EXPECT_TRUE(server.config_changed->take());

    const std::string reply = server.raw(raw_request("GET", base + "configuration"));
    const std::string xml = server.documents->save_config_to_string();
    EXPECT_EQ(reply, head({"HTTP/1.1 200 OK", "Content-Type: text/xml",
                           "Content-Length: " + std::to_string(xml.size())}) +
                         xml);
    const std::string tag = calc_hash(xml);

    for (const std::string& stale : {std::string("junk"), "\"" + tag + "\"", calc_hash(std::string())}) {
        EXPECT_EQ(put("configuration", xml, {"If-Match: " + stale}).status, 412) << stale;
        EXPECT_FALSE(server.config_changed->take());
    }
    EXPECT_EQ(put("configuration", xml, {"If-Match: " + tag}).status, 200);
    EXPECT_TRUE(server.config_changed->take());
    EXPECT_EQ(put("configuration", xml, {"If-Match: *"}).status, 200);
    EXPECT_EQ(put("configuration", xml, {"If-Match:"}).status, 200);
}

TEST_F(SystemControl, RefusedConfigurationsChangeNothing)
{
    ASSERT_EQ(put("configuration", route_test::sample_config()).status, 200);
    server.config_changed->take();
    const std::string before = server.documents->save_config_to_string();
    std::string router_output = route_test::sample_config();
    const std::string cluster_type = "ClusterControllerType";
    router_output.replace(router_output.find(cluster_type), cluster_type.size(), "VessixRouterType");
    for (const std::string& body :
         {std::string(), std::string("not xml"), std::string("<Config><Outputs>"), router_output}) {
        EXPECT_EQ(put("configuration", body).status, 400) << body;
        EXPECT_EQ(server.documents->save_config_to_string(), before);
        EXPECT_FALSE(server.config_changed->take());
    }
}

TEST_F(SystemControl, DimmingChangesOnlyWhatTheBodyHolds)
{
    EXPECT_EQ(
        put("configuration/output/0/dimming", "<Dimming><ManualLevel>33</ManualLevel></Dimming>").status,
        400);
    ASSERT_EQ(put("configuration", route_test::sample_config(10.0f, 90.0f)).status, 200);
    server.config_changed->take();

    EXPECT_EQ(
        put("configuration/output/0/dimming", "<Dimming><ManualLevel>33</ManualLevel></Dimming>").status,
        200);
    EXPECT_TRUE(server.config_changed->take());
    EXPECT_FLOAT_EQ(manual_level(), 33.0f);
    EXPECT_EQ(server.settings->get()->min_brightness(), 10u);
    EXPECT_EQ(server.settings->get()->max_brightness(), 90u);

    EXPECT_EQ(put("configuration/output/0/dimming", "not xml").status, 400);
    EXPECT_FLOAT_EQ(manual_level(), 33.0f);
    EXPECT_FALSE(server.config_changed->take());
}

TEST_F(SystemControl, DimmingOfASignOutputIsStoredAndAnnounced)
{
    // Stored and in use, though not an image-controller output: the cache
    // reports it stored, and its limits do not reach the settings.
    auto config = std::make_shared<VpCfg::CConfig>();
    config->Outputs.Add(new VpCfg::CVessix6Output);
    EXPECT_TRUE(server.documents->set_config(config));
    const qm4420::Config settings_before = *server.settings->get();
    EXPECT_EQ(
        put("configuration/output/0/dimming", "<Dimming><ManualLevel>20</ManualLevel></Dimming>").status,
        200);
    EXPECT_TRUE(server.config_changed->take());
    EXPECT_FLOAT_EQ(manual_level(), 20.0f);
    EXPECT_EQ(server.settings->get()->min_brightness(), settings_before.min_brightness());
    EXPECT_EQ(server.settings->get()->max_brightness(), settings_before.max_brightness());
}

// What the service stores and uses is answered 200 and announced, a
// document without outputs too. While the settings file cannot be written,
// every document is refused with 500 and not stored: one with limits, and
// one without outputs, whose change time cannot be saved.
TEST_F(SystemControl, StoredConfigurationsAreAnsweredAsStored)
{
    ASSERT_EQ(put("configuration", route_test::sample_config(10.0f, 90.0f)).status, 200);
    server.config_changed->take();

    qm_test::ScopedLogCapture log;
    EXPECT_EQ(put("configuration", "<Config><Outputs/></Config>").status, 200);
    EXPECT_TRUE(server.config_changed->take());
    EXPECT_TRUE(server.documents->get_config()->Outputs.empty());
    EXPECT_FALSE(server.settings->get()->xml_cfg_modified().empty());
    EXPECT_EQ(server.settings->get()->min_brightness(), 10u);

    server.make_settings_file_unwritable();
    const qm4420::Config settings_before = *server.settings->get();
    EXPECT_EQ(put("configuration", route_test::sample_config(30.0f, 70.0f)).status, 500);
    EXPECT_FALSE(server.config_changed->take());
    EXPECT_TRUE(server.documents->get_config()->Outputs.empty());
    server.expect_unchanged(settings_before, "a document with limits");
    EXPECT_GE(log->count(tulvar::TraceLevel::Error, "Failed to save config to disk"), 1u);

    EXPECT_EQ(put("configuration", "<Config><Description>new</Description><Outputs/></Config>").status, 500);
    EXPECT_FALSE(server.config_changed->take());
    EXPECT_NE(server.documents->get_config()->Description, "new");
    server.expect_unchanged(settings_before, "a document without limits");
}

TEST_F(SystemControl, StatusDocument)
{
    EXPECT_EQ(get("status").status, 404);
    server.documents->set_status(route_test::sample_status(7));
    const auto reply = get("status");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "text/xml");
    VpSts::CStatus read;
    EXPECT_EQ(read.Load(reply.body.data(), static_cast<uint32_t>(reply.body.size())), 0);
    EXPECT_EQ(read.Outputs.size(), 1u);
}

TEST_F(SystemControl, UnknownOperationsAndTheLogLine)
{
    qm_test::ScopedLogCapture log;
    EXPECT_EQ(server.raw(raw_request("POST", base + "reboot")).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(log->count(tulvar::TraceLevel::Verbose, "post /quellorn/syscontrol/1.0/reboot => OK"), 1u);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GET", base + "configuration/"}, {"GET", "/quellorn/syscontrol/1.0"},
        {"GET", base + "nothing"},        {"GET", "/QUELLORN/SYSCONTROL/1.0/status"},
        {"PUT", base + "status"},         {"PUT", base + "configuration/output/1/dimming"},
        {"POST", base + "restart"},       {"POST", base + "reboot/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request(c.first, server.url(c.second), {}, "").status, 500) << c.first << " " << c.second;
    }
    EXPECT_EQ(log->count(tulvar::TraceLevel::Verbose,
                         "get /quellorn/syscontrol/1.0/nothing => Internal Server Error"),
              1u);
    // Methods the route does not handle are answered by the web server
    // itself; CivetWeb 1.15 without a document root says 405.
    EXPECT_EQ(request("DELETE", server.url(base + "configuration")).status, 405);
    EXPECT_EQ(request("PATCH", server.url("/qm4420/config")).status, 405);
}
