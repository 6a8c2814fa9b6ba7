// Request bodies that are too long or never arrive whole: refused before
// they are read, or read as failures, never a hang and never a change. A
// backup record's document has the configuration PUT's body limit.
#include "route_server.h"

#include "config/config_root.h"
#include "config/outputs.h"
#include "qm_test/log_capture.h"
#include "routes/request_body.h"
#include "service.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <iterator>

using google::protobuf::util::MessageDifferencer;
using route_test::head;

namespace {

class BodyLimits : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
        settings_before = *server.settings->get();
        config_before = server.documents->save_config_to_string();
    }
    void expect_nothing_changed(const std::string& what)
    {
        server.expect_unchanged(settings_before, what);
        EXPECT_EQ(server.documents->save_config_to_string(), config_before) << what;
        EXPECT_FALSE(server.config_changed->take()) << what;
    }
    // The request head announcing `length` bytes, followed by `sent` bytes.
    static std::string announced(const std::string& method, const std::string& path, const std::string& type,
                                 long long length, size_t sent)
    {
        return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(sent, 'x');
    }

    route_test::RouteServer server;
    qm4420::Config settings_before;
    std::string config_before;
};

struct Target
{
    const char* method;
    const char* path;
    const char* type;
    long long limit;
};

const long long MiB = 1024 * 1024;
// Each route's limit, for the settings and a backup record in each form:
// what the largest ones stored are served as (see round_trip_bounds_test).
const Target targets[] = {
    {"PUT", "/qm4420/config", "application/json", settings_message_limits.json},
    {"PUT", "/qm4420/config", "text/plain", settings_message_limits.text},
    {"PUT", "/qm4420/config", "application/x-protobuf", settings_message_limits.wire},
    {"PUT", "/qm4420/config", "application/octet-stream", settings_message_limits.wire},
    {"POST", "/qm4420/config", "application/x-www-form-urlencoded", 1 * MiB},
    {"PUT", "/qm4420/backup", "application/x-protobuf", backup_body_limits.wire},
    {"PUT", "/qm4420/backup", "text/plain", backup_body_limits.text},
    {"PUT", "/qm4420/backup", "application/json; charset=utf-8", backup_body_limits.json},
    {"PUT", "/quellorn/syscontrol/1.0/configuration", "text/xml", document_body_limit},
    {"PUT", "/quellorn/syscontrol/1.0/configuration/output/0/dimming", "text/xml", 1 * MiB},
};

// A backup record in each form the route takes.
const struct
{
    const char* type;
    std::string (*body)(const qm4420::Backup&);
} record_forms[] = {
    {"application/x-protobuf", [](const qm4420::Backup& record) { return record.SerializeAsString(); }},
    {"text/plain",
     [](const qm4420::Backup& record) {
         std::string text;
         EXPECT_TRUE(google::protobuf::TextFormat::PrintToString(record, &text));
         return text;
     }},
    {"application/json",
     [](const qm4420::Backup& record) {
         std::string json;
         EXPECT_TRUE(google::protobuf::util::MessageToJsonString(record, &json).ok());
         return json;
     }},
};

// A configuration of three clusters with limits of 30.0 and 70.0, padded
// with comments to exactly `size` bytes: the stored form drops them, so only
// its length keeps such a document from being restored. The comments are of
// at most a MiB, as libxml2 builds none above 10 MB.
std::string padded_configuration(std::size_t size)
{
    std::string text = route_test::sample_config(30.0f, 70.0f, 3);
    while (text.size() < size) {
        const std::size_t room = std::min<std::size_t>(size - text.size(), MiB);
        text += room < 7 ? std::string(room, '\n') : "<!--" + std::string(room - 7, 'x') + "-->";
    }
    EXPECT_EQ(text.size(), size);
    return text;
}

// A record of that configuration with settings of its limits and another
// port than the service's.
qm4420::Backup padded_record(const qm4420::Config& settings, std::size_t size)
{
    qm4420::Backup record;
    *record.mutable_config() = settings;
    record.mutable_config()->set_serial_port("/dev/ttyS7");
    record.mutable_config()->set_min_brightness(30);
    record.mutable_config()->set_max_brightness(70);
    record.set_xml(padded_configuration(size));
    return record;
}

} // namespace

TEST_F(BodyLimits, OversizedBodiesAreRefusedBeforeTheyAreRead)
{
    for (const auto& target : targets) {
        // Only the head is sent: the answer must not wait for the body.
        const std::string reply =
            server.raw(announced(target.method, target.path, target.type, target.limit + 1, 0), true);
        EXPECT_EQ(reply.rfind("HTTP/1.1 413 Request Entity Too Large\r\nContent-Type: text/html\r\n", 0), 0u)
            << target.method << " " << target.path << "\n"
            << reply.substr(0, 60);
        expect_nothing_changed(target.path);
    }
}

TEST_F(BodyLimits, BodiesAtTheLimitAreRead)
{
    const auto reply = route_test::request("PUT", server.url("/qm4420/config"), {"Content-Type: text/plain"},
                                           std::string(1 * MiB, ' '));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(server.settings_changed->take());
}

TEST_F(BodyLimits, ShortBodiesAreReadFailures)
{
    qm_test::ScopedLogCapture log;
    for (const auto& target : targets) {
        // The client sends 10 of 100 bytes and closes its side.
        const std::string reply =
            server.raw(announced(target.method, target.path, target.type, 100, 10), true);
        const std::string expected = std::string(target.method) == "POST" ? "HTTP/1.1 500 " : "HTTP/1.1 400 ";
        EXPECT_EQ(reply.rfind(expected, 0), 0u) << target.method << " " << target.path << "\n"
                                                << reply.substr(0, 60);
        expect_nothing_changed(target.path);
    }
    EXPECT_EQ(log->count(tulvar::TraceLevel::Error, "mg_read failed"), std::size(targets));

    // A client that stalls with its side open is given up at the server's
    // request time-out.
    const std::string reply = server.raw(announced("PUT", "/qm4420/config", "application/json", 100, 10));
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << reply.substr(0, 60);
    expect_nothing_changed("stalled");
}

TEST_F(BodyLimits, ClientSendingAnOversizedBodyStillGetsTheAnswer)
{
    const auto reply = route_test::request("PUT", server.url("/qm4420/config"), {"Content-Type: text/plain"},
                                           std::string(settings_message_limits.text + MiB, ' '));
    EXPECT_EQ(reply.status, 413);
    expect_nothing_changed("settings a MiB past the limit");
}

// A body that keeps coming is read however long it takes as a whole: only a
// wait without a byte as long as the server's request time-out (5 s, as the
// service's) gives a client up. This one comes 4 bytes every quarter of a
// second, so for 10 s: twice as long.
TEST_F(BodyLimits, BodyThatKeepsComingIsReadWhole)
{
    std::string body = "{\"enabled\":true,\"serialPort\":\"/dev/ttyS8\"}";
    body.resize(160, ' ');
    const int fd = route_test::connect_to(server.port);
    ASSERT_GE(fd, 0);
    const std::string head = announced("PUT", "/qm4420/config", "application/json", 160, 0);
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    pollfd answer = {fd, POLLIN, 0};
    size_t sent = 0;
    while (sent < body.size() && ::poll(&answer, 1, 250) == 0) {
        ::send(fd, body.data() + sent, 4, MSG_NOSIGNAL);
        sent += 4;
    }
    const std::string reply = route_test::read_until_closed(fd);
    EXPECT_EQ(sent, body.size()) << "the server answered before the body was whole";
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply.substr(0, 60);
    EXPECT_EQ(server.settings->get()->serial_port(), "/dev/ttyS8");
}

// A document one byte longer than the configuration PUT takes is refused in
// every form, though the record's body is within the form's limit and the
// document, but for its comments, is one the service takes. Its length is
// read once the record has parsed: a record that does not parse is a bad
// request whatever the length of its document.
TEST_F(BodyLimits, BackupDocumentsPastTheConfigurationBodyLimitAreRefused)
{
    const qm4420::Backup record =
        padded_record(settings_before, static_cast<std::size_t>(document_body_limit) + 1);
    const struct
    {
        const char* name;
        const char* after_record;
        int status;
    } cases[] = {
        {"the record", "", 413},
        // A field numbered 0 in wire format, a character neither text nor
        // JSON takes.
        {"the record and a control byte", "\x01", 400},
    };
    for (const auto& c : cases) {
        for (const auto& form : record_forms) {
            SCOPED_TRACE(std::string(c.name) + " in " + form.type);
            const auto reply = route_test::request("PUT", server.url("/qm4420/backup"),
                                                   {std::string("Content-Type: ") + form.type},
                                                   form.body(record) + c.after_record);
            EXPECT_EQ(reply.status, c.status);
            expect_nothing_changed(form.type);
        }
    }
}

// A document as long as the configuration PUT takes restores in every form:
// the bound is the document's length, not its body's, which in each form is
// longer than the document it carries.
TEST_F(BodyLimits, BackupDocumentsAtTheConfigurationBodyLimitRestore)
{
    const qm4420::Backup record =
        padded_record(settings_before, static_cast<std::size_t>(document_body_limit));
    for (const auto& form : record_forms) {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
        ASSERT_TRUE(server.settings->set(std::make_shared<qm4420::Config>(settings_before)));
        server.settings_changed->take();
        const auto reply =
            route_test::request("PUT", server.url("/qm4420/backup"),
                                {std::string("Content-Type: ") + form.type}, form.body(record));
        EXPECT_EQ(reply.status, 200) << form.type;
        const auto config = server.documents->get_config();
        ASSERT_NE(config, nullptr) << form.type;
        const auto& output = dynamic_cast<const VpCfg::CVessix6Output&>(*config->Outputs[0]);
        EXPECT_EQ(output.DisplayInterfaces.size(), 3u) << form.type;
        EXPECT_EQ(output.Dimming.MaxLevel, 70.0f) << form.type;
        EXPECT_TRUE(MessageDifferencer::Equals(*server.settings->get(), record.config())) << form.type;
        EXPECT_TRUE(server.settings_changed->take()) << form.type;
    }
}
