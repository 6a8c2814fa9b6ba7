// Settings whose texts are not valid UTF-8 are refused by the settings and
// backup routes, whatever the body format: stored, they would be written to
// the settings file and refused when it is read back, so that every setting
// would fall back to its default at the next start.
#include "route_server.h"

#include "service.pb.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

using route_test::request;

namespace {

// A backup record in protobuf text with a valid configuration document and
// the given serial port.
std::string backup_text(const std::string& serial_port)
{
    qm4420::Backup backup;
    backup.mutable_config()->set_enabled(true);
    backup.mutable_config()->set_serial_port(serial_port);
    backup.set_xml(route_test::sample_config());
    std::string text;
    google::protobuf::TextFormat::PrintToString(backup, &text);
    return text;
}

class Utf8Settings : public testing::Test
{
protected:
    route_test::RouteServer server;
};

TEST_F(Utf8Settings, BytesThatAreNotUtf8AreRefusedInEveryBodyFormat)
{
    struct Case
    {
        const char* name;
        const char* method;
        const char* path;
        const char* type;
        std::string body;
    };
    const Case cases[] = {
        {"form", "POST", "/qm4420/config", "application/x-www-form-urlencoded", "enabled=on&serialPort=%FF"},
        {"form, cut sequence", "POST", "/qm4420/config", "application/x-www-form-urlencoded",
         "enabled=on&serialPort=%C3"},
        {"text", "PUT", "/qm4420/config", "text/plain", "enabled: true\nserial_port: \"\\377\"\n"},
        {"text, surrogate", "PUT", "/qm4420/config", "text/plain", "uuid: \"\\355\\240\\200\"\n"},
        {"json", "PUT", "/qm4420/config", "application/json", "{\"serialPort\":\"\xff\"}"},
        {"backup", "PUT", "/qm4420/backup", "text/plain", backup_text("\xff")},
    };
    for (const Case& c : cases) {
        const auto before = server.settings->get();
        const auto reply =
            request(c.method, server.url(c.path), {std::string("Content-Type: ") + c.type}, c.body);
        EXPECT_EQ(reply.status, 400) << c.name;
        server.expect_unchanged(*before, c.name);
    }
    // Nor is the backup's configuration document stored.
    EXPECT_EQ(server.documents->save_config_to_string(), "");
}

TEST_F(Utf8Settings, ValidUtf8BeyondAsciiIsStoredAndReadsBack)
{
    const auto reply =
        request("POST", server.url("/qm4420/config"), {"Content-Type: application/x-www-form-urlencoded"},
                "enabled=on&serialPort=%2Fdev%2Ftty%C3%A9");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(server.settings->get()->serial_port(), "/dev/tty\xc3\xa9");
    EXPECT_TRUE(server.settings_changed->take());
    // The settings file reads back with them, as at the next start.
    EXPECT_EQ(build_app_config(server.dir.file("qm4420.conf"))->get()->serial_port(), "/dev/tty\xc3\xa9");

    // The same record as a backup is restored.
    EXPECT_EQ(request("PUT", server.url("/qm4420/backup"), {"Content-Type: text/plain"},
                      backup_text("/dev/tty\xc3\xa9"))
                  .status,
              200);
}

} // namespace
