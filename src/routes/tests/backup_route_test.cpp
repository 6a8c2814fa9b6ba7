// The backup route: the record in every format, and restoring it.
#include "route_server.h"

#include "config/config_root.h"
#include "qm_test/log_capture.h"
#include "service.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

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
