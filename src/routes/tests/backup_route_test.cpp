// The backup route: the record in every format, and restoring it.
#include "route_server.h"

#include "config/config_root.h"
#include "config/outputs.h"
#include "qm_test/hang_guard.h"
#include "qm_test/held_step.h"
#include "qm_test/log_capture.h"
#include "service.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>

using google::protobuf::util::MessageDifferencer;
using route_test::request;

namespace {

class Backups : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
    }
    route_test::Reply put(const std::string& type, const std::string& body) const
    {
        return request("PUT", server.url("/qm4420/backup"), {"Content-Type: " + type}, body);
    }

    route_test::RouteServer server;
};

// A document cache that passes every call on to the server's own. Once
// armed, it holds the first request that stores or changes the
// configuration, inside its change or just after its document was stored,
// until the test lets it go; it names the thread of the last request that
// read the configuration.
class HoldingDocuments : public route_test::PassingDocuments
{
public:
    using PassingDocuments::PassingDocuments;

    std::shared_ptr<VpCfg::CConfig> get_config() override
    {
        reader = ::gettid();
        return inner_->get_config();
    }
    bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) override
    {
        const bool stored = inner_->set_config(config);
        held.hold_if_armed(armed);
        return stored;
    }
    bool update_config(const config_change& change) override
    {
        return inner_->update_config([&](const config_reader& current) {
            held.hold_if_armed(armed);
            return change(current);
        });
    }
    settings_and_config get_backup() override
    {
        reader = ::gettid();
        return inner_->get_backup();
    }
    bool restore_backup(const std::shared_ptr<VpCfg::CConfig>& config,
                        const std::shared_ptr<qm4420::Config>& settings) override
    {
        const bool stored = inner_->restore_backup(config, settings);
        held.hold_if_armed(armed);
        return stored;
    }

    std::atomic<bool> armed{false};
    std::atomic<pid_t> reader{0};
    qm_test::HeldStep held;
};

// Backups read and restored while a configuration change is under way,
// through a cache that can hold a request.
class BackupsBesideChanges : public testing::Test
{
protected:
    BackupsBesideChanges()
        : server(route_test::StoreWrappers{nullptr, [this](std::shared_ptr<cache> inner) {
                                               holding = std::make_shared<HoldingDocuments>(std::move(inner));
                                               return holding;
                                           }})
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
    }

    route_test::Reply put_backup(const qm4420::Backup& record) const
    {
        return request("PUT", server.url("/qm4420/backup"), {"Content-Type: application/x-protobuf"},
                       record.SerializeAsString());
    }
    route_test::Reply put_configuration(const std::string& text) const
    {
        return request("PUT", server.url("/quellorn/syscontrol/1.0/configuration"), {}, text);
    }

    // Set while the server is built, so declared before it.
    std::shared_ptr<HoldingDocuments> holding;
    route_test::RouteServer server;
};

// Output 0's dimming element and number of display interfaces.
const VpCfg::CDimming& dimming(const VpCfg::CConfig& config)
{
    return dynamic_cast<const VpCfg::CVessix6Output&>(*config.Outputs[0]).Dimming;
}
std::size_t cluster_count(const VpCfg::CConfig& config)
{
    return dynamic_cast<const VpCfg::CVessix6Output&>(*config.Outputs[0]).DisplayInterfaces.size();
}

} // namespace

TEST_F(Backups, GetInEachFormatWithOneTag)
{
    const auto text = request("GET", server.url("/qm4420/backup"));
    EXPECT_EQ(text.status, 200);
    EXPECT_EQ(text.header("Content-Type"), "text/plain");
    qm4420::Backup record;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(text.body, &record));
    EXPECT_EQ(record.xml(), server.documents->save_config_to_string());
    EXPECT_TRUE(MessageDifferencer::Equals(record.config(), *server.settings->get()));

    const auto json = request("GET", server.url("/qm4420/backup.json"));
    EXPECT_EQ(json.header("Content-Type"), "application/json; charset=utf-8");
    const auto binary = request("GET", server.url("/qm4420/backup.bin"));
    EXPECT_EQ(binary.header("Content-Disposition"), "attachment; filename=\"backup.pb.bin\"");
    EXPECT_EQ(binary.body, record.SerializeAsString());
    EXPECT_EQ(json.header("ETag"), text.header("ETag"));
    EXPECT_EQ(binary.header("ETag"), text.header("ETag"));
    EXPECT_EQ(request("GET", server.url("/qm4420/backup"), {"If-None-Match: " + text.header("ETag")}).status,
              304);

    EXPECT_EQ(request("GET", server.url("/qm4420/backup.html")).status, 415);
    EXPECT_EQ(request("GET", server.url("/qm4420/backup"), {"Accept: text/html"}).status, 415);
}

TEST_F(Backups, BinaryRecordPutBackRestoresTheSame)
{
    const auto saved = request("GET", server.url("/qm4420/backup.bin"));
    const auto settings_before = *server.settings->get();
    const std::string xml_before = server.documents->save_config_to_string();
    qm_test::ScopedLogCapture log(tulvar::TraceLevel::Info);

    EXPECT_EQ(put("application/x-protobuf", saved.body).status, 200);
    EXPECT_EQ(log->count(tulvar::TraceLevel::Info, "loading config from backup"), 1u);
    EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), settings_before));
    EXPECT_EQ(server.documents->save_config_to_string(), xml_before);
    EXPECT_TRUE(server.settings_changed->take());
    EXPECT_EQ(request("GET", server.url("/qm4420/backup.bin")).body, saved.body);
}

TEST_F(Backups, RecordWithoutSettingsRestoresDefaultsDisabled)
{
    qm4420::Backup record;
    record.set_xml(route_test::sample_config(30.0f, 70.0f));
    EXPECT_EQ(put("application/x-protobuf", record.SerializeAsString()).status, 200);
    const auto stored = server.settings->get();
    EXPECT_TRUE(MessageDifferencer::Equals(*stored, qm4420::Config()));
    EXPECT_NE(server.documents->save_config_to_string().find("<MaxLevel>"), std::string::npos);
}

TEST_F(Backups, RefusedRecordsChangeNothing)
{
    const auto settings_before = *server.settings->get();
    const std::string xml_before = server.documents->save_config_to_string();
    qm4420::Backup not_xml;
    not_xml.mutable_config()->set_serial_port("/dev/ttyS7");
    not_xml.set_xml("<Config><Outputs>");
    std::string text_record;
    google::protobuf::TextFormat::PrintToString(not_xml, &text_record);
    // A good document with settings the service refuses: nothing of it is
    // restored, not even the document.
    qm4420::Backup endless_retries;
    endless_retries.mutable_config()->set_retries(1000000);
    endless_retries.set_xml("<Config><Outputs/></Config>");

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"application/x-protobuf", not_xml.SerializeAsString()},
        {"text/plain", text_record},
        {"text/plain; charset=utf-8", text_record},
        {"application/json", "{\"config\":{\"bogus\":1}}"},
        {"application/octet-stream", ""},
        {"application/x-protobuf", endless_retries.SerializeAsString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(put(c.first, c.second).status, 400) << c.first;
        server.expect_unchanged(settings_before, c.first);
        EXPECT_EQ(server.documents->save_config_to_string(), xml_before) << c.first;
    }
}

// A record whose document has no outputs is restored whole: the document and
// exactly the record's settings.
TEST_F(Backups, RecordWithoutOutputsIsRestoredWhole)
{
    qm4420::Backup record;
    record.mutable_config()->set_serial_port("/dev/ttyS3");
    record.mutable_config()->set_retries(5);
    record.mutable_config()->set_xml_cfg_modified("2021-12-03T14:05:09Z");
    record.set_xml("<Config><Outputs/></Config>");
    EXPECT_EQ(put("application/x-protobuf", record.SerializeAsString()).status, 200);
    EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), record.config()));
    EXPECT_TRUE(server.documents->get_config()->Outputs.empty());
    EXPECT_TRUE(server.settings_changed->take());
}

// A backup read while a configuration change is held inside its step does
// not wait for it: it holds the document from before the change with the
// settings of that document. Once the change is answered, a backup holds
// the new document with the new settings: never the settings of one
// document beside the other.
TEST_F(BackupsBesideChanges, ReadDuringAChangeHoldsTheSettingsOfItsDocument)
{
    const auto expect_pair = [](const route_test::Reply& reply, std::size_t clusters, unsigned min,
                                unsigned max, const char* when) {
        ASSERT_EQ(reply.status, 200) << when;
        qm4420::Backup record;
        ASSERT_TRUE(record.ParseFromString(reply.body)) << when;
        VpCfg::CConfig config;
        ASSERT_EQ(config.Load(record.xml().data(), static_cast<unsigned>(record.xml().size())), 0) << when;
        EXPECT_EQ(cluster_count(config), clusters) << when;
        EXPECT_EQ(dimming(config).MinLevel, static_cast<float>(min)) << when;
        EXPECT_EQ(dimming(config).MaxLevel, static_cast<float>(max)) << when;
        EXPECT_EQ(record.config().min_brightness(), min) << when;
        EXPECT_EQ(record.config().max_brightness(), max) << when;
    };
    holding->armed = true;
    auto change = std::async(std::launch::async,
                             [&] { return put_configuration(route_test::sample_config(30.0f, 70.0f, 3)); });
    ASSERT_TRUE(holding->held.wait_arrived());
    auto during =
        std::async(std::launch::async, [&] { return request("GET", server.url("/qm4420/backup.bin")); });
    const bool answered = during.wait_for(qm_test::kHangGuard) == std::future_status::ready;
    holding->held.release();
    ASSERT_TRUE(answered) << "the backup read waited for the change";
    expect_pair(during.get(), 2, 10, 95, "during the change");
    EXPECT_EQ(change.get().status, 200);
    expect_pair(request("GET", server.url("/qm4420/backup.bin")), 3, 30, 70, "after the change");
}

// A configuration change that comes once a restore has stored its document
// comes after the whole restore: the restore's settings do not replace the
// limits of the document the change stored.
TEST_F(BackupsBesideChanges, ChangeAfterARestoredDocumentKeepsItsLimits)
{
    qm4420::Backup record;
    record.mutable_config()->CopyFrom(*server.settings->get());
    record.mutable_config()->set_min_brightness(20);
    record.mutable_config()->set_max_brightness(80);
    record.mutable_config()->set_serial_port("/dev/ttyS5");
    record.set_xml(route_test::sample_config(5.0f, 95.0f, 1));

    holding->armed = true;
    auto restore = std::async(std::launch::async, [&] { return put_backup(record); });
    ASSERT_TRUE(holding->held.wait_arrived());
    auto change = std::async(std::launch::async,
                             [&] { return put_configuration(route_test::sample_config(30.0f, 70.0f, 3)); });
    const bool changed = change.wait_for(qm_test::kHangGuard) == std::future_status::ready;
    holding->held.release();
    ASSERT_TRUE(changed) << "the change waited for the held restore";
    EXPECT_EQ(change.get().status, 200);
    EXPECT_EQ(restore.get().status, 200);

    const auto served = server.documents->get_config();
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(cluster_count(*served), 3u);
    EXPECT_EQ(dimming(*served).MinLevel, 30.0f);
    EXPECT_EQ(dimming(*served).MaxLevel, 70.0f);
    const auto stored = server.settings->get();
    EXPECT_EQ(stored->min_brightness(), 30u);
    EXPECT_EQ(stored->max_brightness(), 70u);
    EXPECT_EQ(stored->serial_port(), "/dev/ttyS5");
}
